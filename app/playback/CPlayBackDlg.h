#pragma once

#include "CommandMessage.h"
#include "IPlaybackPage.h"
#include "RQ_Record_Result_Info.h"
#include "Series_Play_Info_t.h"
#include "VideoPaneTypes.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CDevRecordSearchWidget;
class CDownloadList;
class CLocalRecordSearchWidget;
class CMyToolBox;
class CPlayBackDlgForm;
class CPlaybackHandle;
class CSearchResultFrame;
class CVideoPane;
class PlaybackStore;
class QButtonGroup;
class QTimer;
class ThreadHandOver;
struct DownloadTaskRecord;
struct TimePlaybackEntry;

// The playback page: a frameless top-level dialog that the main window lays exactly over itself. It
// repeats the main window's frame (title band, system buttons, page tabs, status bar) and holds the
// device and local record search panels and the download-list entry in a tool box at the side, the
// playback grid of nine panes or the download list in the display area, and the search result
// window. One page exists per login; the constructor makes it the process's page (Instance).
//
// GUI thread, apart from the answer and event handlers and the emitters, which the dispatcher's
// thread and the playback facade call: those reach widgets only through the page's signals.
class CPlayBackDlg : public QDialog, public IPlaybackPage {
    Q_OBJECT
public:
    static constexpr int kPanes = 9;
    static constexpr int kDaySeconds = 86400;
    static constexpr int kMaxLocalPathBytes = 255; // a record's name field holds 256 bytes with the zero
    static constexpr int kDeviceWentOffline = 1;   // the kinds slot_DelGroupDev gets for a device gone offline
    enum LocalFileKind { kSnapshot = 1, kClip = 2 };

    // Seams of the outside world, answered by tests: the open-file question, the desktop's viewer and
    // the clock that names snapshots and clips.
    using FileAsker =
        std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>;
    using UrlOpener = std::function<bool(const QUrl& url)>;
    using Clock = std::function<QDateTime()>;

    // The page of the process (the one built last and not yet destroyed), or null.
    static CPlayBackDlg* Instance();

    // parent: the main window. Null facade or store: the program's.
    explicit CPlayBackDlg(QWidget* parent = nullptr, CPlaybackHandle* facade = nullptr, PlaybackStore* store = nullptr);
    ~CPlayBackDlg() override;

    CVideoPane* Grid() const { return m_pVideoPane; }
    CSearchResultFrame* ResultFrame() const { return m_pSearchResult; }
    CDownloadList* DownloadList() const { return m_pDownloadList; }
    CDevRecordSearchWidget* DevRecordPanel() const { return m_pDevRecord; }
    CLocalRecordSearchWidget* LocalRecordPanel() const { return m_pLocalRecord; }
    CMyToolBox* ToolBox() const { return m_pToolBox; }
    bool IsFullScreen() const { return m_bFullScreen; }

    // Sets the geometry, shows the page, applies full screen and shows the title band.
    void ShowOnGeometry(const QRect& geometry, bool fullScreen);
    // maxBtn follows the main window's maximise button.
    void SetMaxButtonChecked(bool checked);
    bool MaxButtonChecked() const;
    // Hands the task to the download list; true when the list took it (and owns it).
    bool AddDownloadTask(DownloadTaskRecord* task);
    void SetFullScreen(bool on);
    // The button state of a pane of the grid; panes outside 0-8 are ignored.
    void SetPaneButtonState(int pane, Btn_type_EX button, int state);

    // Answers 402-406 and 408 with their kept requests, on the dispatcher's thread.
    void OnRequestResult(const CommandMessage& request, const CommandMessage& response);
    // Playback events (7), on the dispatcher's thread.
    void OnPlaybackEvent(const CommandMessage& event);
    void ShowWndMessage(int pane, const QString& text);
    // A device's state changed (event 1), on the dispatcher's thread: when it is no longer online,
    // its playbacks stop with the loss told in their panes, and its running download fails.
    void OnDeviceState(int deviceId);
    void EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) override;
    void EmitResetWndBtnStatus(int pane) override;

    // The path of a snapshot (kind 1) or clip (kind 2) of the pane in the storage folders; false when
    // the pane's device is unknown. format: the picture format or the record file type setting.
    bool MakeLocalFileName(int kind, int pane, QString* path, int format);
    // Once a second while clips record (and when a test calls it): a clip whose file stopped taking
    // data ends (flag and button off) and is told once.
    void EndFailedClips();
    // Fills the page's day colours with the colour of no record.
    void ClearTimeline();
    const uint32_t* DayColors() const { return m_dayColors.data(); }
    // The folder for pictures fetched from devices for viewing: private to this run, removed at exit.
    static QString ViewPictureFolder();

    void SetFileAsker(FileAsker asker) { m_fileAsker = std::move(asker); }
    void SetUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void sig_wndPose(int pane, unsigned long value, bool isTime);
    void sig_Messagebox(QString title, QString text);
    void sig_ShowDevRecords(RQ_Record_Result_Info result);
    void sig_ResetWndBtnStatus(int pane);
    void sig_SetSpeedInfo(int pane, int speed);
    void sig_changeMainPage(int page);
    void sig_SetWndBtnStatus(int pane, Btn_type_EX button, int state);
    void sig_SetWndMessage(int pane, QString text);
    void sig_FlushDownLoadStatus(unsigned long sessionId, int state, QString text);
    void sig_ClearSearchResult();
    void sig_SetMainFullScreen(bool on);
    void sig_ShowwndNo(int count);
    // Every playback event as the page heard it (session, sub-kind, value).
    void sig_PlaybackProgress(int sessionId, int kind, int value);

public slots:
    void slot_onActiveWnd(int pane);
    void slot_SliderMoved(int pane, int position);
    void slot_VoiceChange(int pane, int level);
    void slot_BtnClicked(int pane, Btn_type_EX button);
    void slot_InsertDev(long deviceId, int kind);
    void slot_DelGroupDev(long deviceId, long groupId, int kinds);
    void slot_SetWndPose(int pane, unsigned long value, bool isTime);
    void slot_Messagebox(QString title, QString text);
    void slot_ResetWndBtnStatus(int pane);
    void slot_SetWndBtnStatus(int pane, Btn_type_EX button, int state);
    void slot_SetWndMessage(int pane, QString text);
    void slot_SetSpeedInfo(int pane, int speed);
    void slot_btnClicked(int id);
    void slot_switPage(QWidget* entry);
    void slot_FlushDownLoadStatus(unsigned long sessionId, int state, QString text);
    void slot_UpDateDevice(long deviceId);
    void slot_StartFilePlayback(Series_Play_Info_t selection);
    void slot_StartTimePlayback();
    void slot_SeekTimePlayback(int pane);
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void slot_ShowSearchResult();
    void slot_fullScreen(bool on);
    void on_maxBtn_clicked(bool checked);
    void on_Minibtn_clicked();
    void on_closeBtn_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Esc and the window's own close leave the page as its close button does: no pane plays on unseen.
    void reject() override;

private:
    void LayoutSidePanel();
    void ApplySkin();
    void BuildChildren();
    void BuildTabs();
    void Connect();
    // The toolbar's view type of the active pane, and the result source it wants.
    void UpdateViewType();
    bool SidePanelOnRight() const;

    // Runs work at once on the GUI thread, else hands it there (in the order handed over).
    void OnGuiThread(std::function<void()> work);
    // A download's position for the download list, emitted on the GUI thread.
    void EmitDownloadPose(int sessionId, int position);
    // The answer to a record query, on the GUI thread.
    void OnQueryResult(const CommandMessage& request, const CommandMessage& response);
    // What the prompt says of a search that failed (the answer's result), logged once: the device,
    // the channel and the cause.
    static QString SearchFailureText(const RecordQueryInfo& query, int result);
    // Asks a query again for the rest of a full answer; false when the answer was the last.
    bool ContinueQuery(int id, const RecordQueryInfo& query, const RQ_Record_Result_Info& result);
    // Lists the records in the result window (an empty result empties it) and paints them on the time
    // bar, unless the active pane plays another channel by time. day: a moment of the searched day
    // (seconds since 1970), 0 when unknown.
    void ShowRecords(const RQ_Record_Result_Info& result, int day);
    // Shows count panes and tells the panels.
    void ShowPanes(int count);
    // A time playback in panes shows count panes; the grid before it comes back when they are idle.
    void ShowTimePlaybackGrid(int count, std::vector<int> panes);
    // The grid a time playback replaced comes back once the pane, and every other it played in, is
    // idle.
    void PutGridBackWhenIdle(int pane);
    // Whether a download of the channel runs: a playback of it is refused, told with the device and
    // the channel (in a prompt), and true.
    bool RefuseWhileDownloaded(int deviceId, int channel);
    // What a refusal of a playback of a channel being downloaded says.
    static QString BeingDownloadedText(int deviceId, int channel);
    // On the GUI thread: the remote playbacks of the device stop (every pane in synchronised mode).
    // lost: the device is gone; its loss is told in the panes it played, those whose playback ended on
    // its own shortly before included.
    void StopPlaybacksOfDevice(int deviceId, bool lost);
    // A remote playback of the device in the pane ended without the operator: a loss of the device
    // that becomes known soon after is told there.
    void NoteEndedPlayback(int pane, int deviceId);
    // The clip of a playback pane ended (stopped, its playback over, its disk full): a file with data
    // goes into the local record index as a manual recording of the channel played, under the time of
    // the footage it holds.
    void EndClip(int pane);
    // A snapshot of a pane playing a device's recording goes into the local picture index under the
    // time of the footage it shows, as a live capture goes under its own time.
    void IndexSnapshot(int pane, const QString& path);
    // The time of the footage the pane shows now (seconds since 1970), from its last progress; the
    // page's clock when none came yet.
    qint64 FootageTime(int pane) const;
    // On the GUI thread: the pane's playback reached the footage time.
    void NoteFootageTime(int pane, qint64 time);
    // The page's clock (the test's, when one is set).
    QDateTime Now() const;
    // The pane's idle look, with what it tells of its last playback.
    void ResetPaneLook(int pane);
    // The pane of a remote playback whose start was refused (the answer's result), else -1; *deviceId
    // and *channel what it was to play.
    int RefusedPane(const CommandMessage& request, const CommandMessage& response, int* deviceId,
                    int* channel) const;
    // A pane starts to play: the loss told there goes.
    void ClearLostText(int pane);
    // The remote playback of the pane (and of its linked pane) broke off: told there, on the GUI thread.
    void TellBrokeOffLater(int pane);
    void TellBrokeOff(int pane, int linked, const QString& text);
    // On the GUI thread: the device is back, the loss told in its panes goes (a break told before
    // stays).
    void ClearLossOf(int deviceId);
    void OnSeekDone(const CommandMessage& request);
    void HandleProgressEvent(const CommandMessage& event);
    // A playback's pictures stopped coming, or come again: its pane (and linked pane) says so on the
    // picture until they come, as a live pane does.
    void TellPictures(const CommandMessage& event);
    // Whether a time playback played to the end of its day stops inside a recording that the day's
    // search lists as running on to the day's end.
    bool DayEndsInsideARecording(const TimePlaybackEntry& entry);
    // A download's failure event reached the page: the download list fails its row, or starts it again
    // for a transfer that broke off.
    void TellDownloadFailed(int sessionId, const CommandMessage& event);
    // A download failed for lack of room (its failure's reason): the download list holds the rest.
    void HoldDownloadsIfNoSpace(int sessionId, int reason);
    void Prompt(const char* key);
    // The pane to stop or change speed for (the primary of a linked pair) and its partner (or -1).
    void TargetOf(int pane, int* target, int* partner) const;
    void OpenLocalFile(int pane);
    // A clip recording that could not start or whose file stopped taking data: one prompt with the
    // reason and the manual-record folder.
    void TellClipFailure(int error);

    QWidget* m_pMainWidget;
    CPlayBackDlgForm* ui;
    CPlaybackHandle* const m_facade;
    PlaybackStore* const m_store;
    CDevRecordSearchWidget* m_pDevRecord = nullptr;
    CLocalRecordSearchWidget* m_pLocalRecord = nullptr;
    CVideoPane* m_pVideoPane = nullptr;
    CSearchResultFrame* m_pSearchResult = nullptr;
    CDownloadList* m_pDownloadList = nullptr;
    QRect m_normalRect;
    QButtonGroup* m_tabGroup = nullptr;
    CMyToolBox* m_pToolBox = nullptr;
    QWidget* m_pDisplayContent = nullptr;
    std::array<uint32_t, kDaySeconds> m_dayColors{};
    int32_t m_nLastQueryDevice = 0;
    int32_t m_nLastQueryChannel = 0;
    // Per pane: why its playback stopped without the operator (the device's loss, or the playback
    // broke off), told there until the pane plays again; a loss also goes when the device is back.
    QString m_lostText[kPanes];
    int m_lostDevice[kPanes] = {}; // the lost device of that text; 0 for a break
    // Per pane: how its last playback ended without the operator (it broke off, was refused, or came
    // to the day's end inside a recording), told until the pane is used again, and again once a loss
    // told over it goes with the device's return.
    QString m_brokeText[kPanes];
    // Per pane: the per-mille point of a seek by the progress slider, until the playback passes it; -1
    // none.
    int m_sought[kPanes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    struct EndedPlayback {
        int deviceId = 0;
        QElapsedTimer since;
    };
    static constexpr int kLossAfterEndMs = 60000;
    EndedPlayback m_ended[kPanes]; // per pane: the device of a playback that ended on its own
    struct ClipRecord {
        QString path; // empty: no clip
        int deviceId = 0;
        int channel = 0;
        qint64 start = 0;        // seconds since 1970, by the page's clock
        qint64 footageStart = 0; // the footage's time at the start, seconds since 1970
    };
    qint64 m_footage[kPanes] = {}; // per pane: the footage time its playback last reported; 0 none
    ClipRecord m_clips[kPanes];   // per pane: the clip it records
    int m_nShownPanes = 0;        // the panes the grid shows
    int m_nGridBefore = 0;        // the grid a time playback replaced; 0 none
    std::vector<int> m_gridPanes; // the panes of that playback
    bool m_bFullScreen = false;
    FileAsker m_fileAsker;
    UrlOpener m_urlOpener;
    Clock m_clock;
    ThreadHandOver* m_handOver = nullptr; // answers to the GUI thread
    QTimer* m_clipWatch = nullptr;        // EndFailedClips while clips record
};
