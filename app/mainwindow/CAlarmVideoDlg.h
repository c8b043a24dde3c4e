#pragma once

#include "AlarmLinkPolicy.h"
#include "CTitleDialog.h"
#include "VideoPaneTypes.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class AlarmLinkItem;
class CVideoPane;
class QSoundEffect;
class QTimer;
class ThreadHandOver;

// The alarm-video pop-up: a grid of nine alarm panes, pane i showing alarm-window record i. It
// opens the channels an alarm's linkage names, restarts their stay when they already show, asks
// for captures and presets, hands decoder outputs on, plays the alarm sound and closes each window
// once its stay has run out.
//
// ShowAlarmLink and OpenAlarmVideo are called on the main window's poll thread: they decide their
// result there, copy what they need and hand the work to the GUI thread (a hand-over the thread
// sanitizer follows), where everything touching the alarm-window records and the panes runs (the
// records themselves under the pane-record lock, which the live-view facade also takes).
class CAlarmVideoDlg : public CTitleDialog {
    Q_OBJECT
public:
    static constexpr int kPanes = 9;

    // The current time in seconds since 1970.
    using Clock = std::function<int64_t()>;
    // Plays a sound file once and returns at once.
    using SoundPlayer = std::function<void(const QString& path)>;
    // Asks the record storage for its cleanup of manual recordings, without waiting.
    using Cleanup = std::function<void()>;

    explicit CAlarmVideoDlg(QWidget* parent = nullptr);
    ~CAlarmVideoDlg() override;

    CVideoPane* Grid() const { return m_grid; }
    // Replace the clock, the sound player and the cleanup (null: the program's own).
    void SetHooks(Clock clock, SoundPlayer player, Cleanup cleanup);

    // The linkage of one alarm onset. -1 for a null item or a device the store does not know,
    // else 0. The item is only read during the call. Any thread.
    int ShowAlarmLink(int linkageId, int deviceId, int channel, int alarmType, AlarmLinkItem* item);
    // Opens the channel in the window (window kind 2), or parks the open behind a login when the
    // device is not logged in. 0. Any thread.
    int OpenAlarmVideo(int deviceId, int channel, int stayTime, int window, bool capture, const QString& text,
                       int alarmCode);
    // GUI thread: closes the window when it shows live video. 0.
    int CloseAlarmWnd(int window);
    // GUI thread: asks the live module for a picture of the policy's channel. 0.
    int CaptureAlarmChannel(const AlarmLinkPolicy& policy, int alarmType);
    // Halts the stay timer when it runs.
    void EndStayTimer();

    // The alarm sound's path for a program folder: <folder>/../Resources made absolute, followed by
    // "/sound/alarmsound.wav" (only that tail when the folder cannot be entered).
    static QString AlarmSoundPath(const QString& programFolder);

signals:
    void sig_setWndTitle(int window, QString caption);
    void sig_refreshWnd(int window);
    void sig_playSound(int alarmType);

public slots:
    void slot_timerOut();
    void slot_setActiveWnd(int window);
    void slot_resetWnd(int window);
    void slot_OnWndBtnClicked(int window, Btn_type_EX button);
    void slot_playSound(int alarmType);
    // Kind 1 is this pop-up's grid; kind 0 belongs to the live grid.
    void slot_SetMessage(int window, int kind, QString text);
    void slot_SetNote(int window, int kind, QString text);
    void slot_SetPictureGone(int window, int kind, QString text);
    void slot_SetWindTitle(int window, int kind, QString text);
    // The caption of the linkage that opened the window (device and bracketed alarm type); the
    // pane shows it in place of the titles the opening gives, until the window closes.
    void slot_ShowCaption(int window, QString caption);
    void onLinkWallResponse(bool ok);

private:
    // What the GUI thread needs of one linkage; the item is gone by the time it runs.
    struct Linkage {
        int alarmType = 0;
        bool capture = false;
        QString caption;
        QList<AlarmLinkPolicy> policies;
    };
    void RunLinkage(const Linkage& linkage);
    // The window's stay is over or the operator stopped it: its caption goes, and its video.
    void EndAlarmWnd(int window);
    void RunOpen(int deviceId, int channel, int stayTime, int window, bool capture, const QString& text, int alarmCode);
    // Runs work on the GUI thread: at once when called there, else handed over without waiting.
    void OnGuiThread(std::function<void()> work);

    CVideoPane* m_grid = nullptr;
    QTimer* m_stayTimer = nullptr;
    ThreadHandOver* m_handOver = nullptr;
    QSoundEffect* m_sound = nullptr;
    Clock m_clock;
    SoundPlayer m_player;
    Cleanup m_cleanup;
    QString m_captions[kPanes];
};
