#pragma once

#include "CTranslationBase.h"

#include "CommandMessage.h"
#include "IBackupController.h"
#include "KeptList.h"
#include "MainWindowCall.h"
#include "MainWindowHost.h"

#include <QList>

#include "ThreadEndMark.h"

#include <atomic>
#include <functional>
#include <memory>

class CAlarmVideoDlg;
class CDeviceManagePage;
class CMyThread;
class CSubRemoteCfg;
class DispatchReceivers;
class MainWindowReceivers;
class CEMapDlg;
class CPlayBackDlg;
class CRTMonitorOption;
class CVideoPane;
class QLabel;
class ThreadHandOver;
class XMLTask;

// The main window. This version is a frame with the program title, the live grid, the alarm-video
// dialog, the playback grid with the playback page's stand-in, and the poll thread that hands the bus's answers and
// events to the facades; the pages join it with the main-window work. The facades reach it through MainWindowHost:
// every call there is handed to the GUI thread (ThreadHandOver, which the thread sanitizer follows) and emits its
// signal there, carried out on the grids or kept (MainWindowCall) until its page exists.
class CMainWidget : public CTranslationBase, public MainWindowHost {
    Q_OBJECT
public:
    explicit CMainWidget(CLanguageManage* languageManager);
    // Ends the command bus, then releases the recording index, the run-time store and, last, the
    // data store.
    ~CMainWidget() override;

    // Loads the adapters and play libraries and starts the bus with the user-interface callback.
    void InitLogic();

    // Reopens the last live layout when the user's settings ask for it.
    void RestorePreview();

    // Runs a monitor task in the live grid (the runner keeps its own copy; closeFirst closes the
    // task's panes first) and marks the scheme running; the restore of the last layout, the monitor
    // panel and the plan page start and stop schemes through these two (GUI thread).
    void RunMonitorScheme(const XMLTask* task, bool closeFirst);
    // Stops the running scheme, closing its panes, and marks none running.
    void StopMonitorScheme();

    CVideoPane* LiveGrid() const { return m_liveGrid; }
    CAlarmVideoDlg* AlarmVideoDlg() const { return m_alarmVideoDlg; }
    CVideoPane* PlaybackGrid() const { return m_playbackGrid; }
    CPlayBackDlg* PlayBackDlg() const { return m_playbackDlg; }
    CEMapDlg* EMapDlg() const { return m_emapDlg; }
    CRTMonitorOption* MonitorOption() const { return m_monitorOption; }
    // Takes the calls kept so far (those without a widget of their own yet), oldest first.
    QList<MainWindowCall> TakeCalls() { return m_calls.Take(); }

    // --- MainWindowHost: each emits its signal later on the GUI thread ---
    int Post(CommandMessage* message) override { return PostRequest(message); }
    void ResetWnd(int pane, int grid) override {
        Hand([=] { emit sig_ResetWnd(pane, grid); });
    }
    void SetWndTitle(int pane, int grid, const QString& text) override {
        Hand([=] { emit sig_SetWndTitle(pane, grid, text); });
    }
    void SetWndMessage(int pane, int grid, const QString& text) override {
        Hand([=] { emit sig_SetWndMessage(pane, grid, text); });
    }
    void SetWndBtnState(int pane, int button, int state) override {
        Hand([=] { emit sig_SetWndBtnState(pane, button, state); });
    }
    void RefreshWndBtnStatus(CPlayWndInfo* record) override;
    void FreshRtMonitor(int pane) override {
        Hand([=] { emit sig_FreshRtMonitor(pane); });
    }
    void SetActiveWnd(int pane) override {
        Hand([=] { emit sig_SetActiveWnd(pane); });
    }
    void SetLiveFunctionParam(int pane, int mode) override;
    void StartReconnectTimer() override {
        Hand([=] { emit sig_StartReconnectTimer(); });
    }
    bool HasAlarmVideoDlg() override { return m_alarmVideoDlg != nullptr; }
    void ShowAlarmVideoDlg() override {
        Hand([=] { emit sig_ShowAlarmVideoDlg(); });
    }
    void ShowAlarmLink(PendingLinkage linkage) override;
    void OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                        int reason) override;
    void ShowEmapRequest() override {
        Hand([=] { emit sig_ShowEmapRequest(); });
    }
    void EmitEmapAlarm(int deviceId, int channel, int flag, int state) override;
    void EmitDeviceAlarmsCleared(int deviceId, int alarmInputs) override;
    void InsertAlarmInfo(CommandMessage entry) override {
        Hand([=] { emit sig_InsertAlarmInfo(entry); });
    }
    void InsertOperateInfo(CommandMessage entry) override {
        Hand([=] { emit sig_InsertOperateInfo(entry); });
    }
    void InsertDeviceToPlaybackDlg(int deviceId, int flag) override {
        Hand([=] { emit sig_InsertDeviceToPlaybackDlg(deviceId, flag); });
    }
    void DelGroupDevFromPlaybackDlg(int deviceId, int groupId, int kind) override {
        Hand([=] { emit sig_DelGroupDevFromPlaybackDlg(deviceId, groupId, kind); });
    }
    void NotifyDeviceUpdated(int deviceId) override {
        Hand([=] { emit sig_UpdateDevice(deviceId); });
    }
    // Reads the device's decoder screen division through the configuration facade and tells the
    // device's receivers.
    void OnDeviceLogined(int deviceId) override;
    void CreateDevChannelItem(void* treeItem, long deviceId, int channels, int alarmOutputs,
                              bool singleChannel) override {
        Hand([=] { emit sig_CreateDevChannelItem(treeItem, deviceId, channels, alarmOutputs, singleChannel); });
    }
    void SetDevImage(void* treeItem, int state, bool singleChannel) override {
        Hand([=] { emit sig_SetDevImage(treeItem, state, singleChannel); });
    }
    void SetChannelImage(void* treeItem, int index, int state, bool singleChannel, bool alarmOutput) override {
        Hand([=] { emit sig_SetChannelImage(treeItem, index, state, singleChannel, alarmOutput); });
    }
    // The remote-configuration page does not exist yet: the request is kept.
    void ShowRemoteConfigure(int deviceId) override { Keep({QStringLiteral("ShowRemoteConfigure"), {deviceId}, {}}); }
    void MonitorOptionNotify(CommandMessage event) override;

signals:
    // Shows a slide-up notice with the text (a saved file's path or a short success message).
    void sig_showTipMessage(QString text);
    // Device and group changes, emitted on the GUI thread (queued to the device models when
    // emitted from another thread).
    void sig_AddDevice(long deviceId);
    void sig_DelDevice(long deviceId, long groupId);
    void sig_UpdateDevice(long deviceId);
    void sig_DelGroupOrg(long groupId);
    void sig_EditGroupOrg(long groupId);
    void sig_deviceLogined(long deviceId);
    void sig_setActiceWnd(int pane);
    void sig_CreateDevChannelItem(void* treeItem, long deviceId, int channels, int alarmOutputs, bool singleChannel);
    void sig_SetDevImage(void* treeItem, int state, bool singleChannel);
    void sig_SetChannelImage(void* treeItem, int index, int state, bool singleChannel, bool alarmOutput);
    void sig_DelDevTreeItem(void* treeItem, bool removeSelf);

    // The emitters' signals, emitted on the GUI thread.
    void sig_ResetWnd(int pane, int grid);
    void sig_SetWndTitle(int pane, int grid, QString text);
    void sig_SetWndMessage(int pane, int grid, QString text);
    void sig_SetWndBtnState(int pane, int button, int state);
    void sig_FreshRtMonitor(int pane);
    void sig_SetActiveWnd(int pane);
    void sig_StartReconnectTimer();
    void sig_ShowAlarmVideoDlg();
    void sig_ShowEmapRequest();
    void sig_InsertAlarmInfo(CommandMessage entry);
    void sig_InsertOperateInfo(CommandMessage entry);
    void sig_InsertDeviceToPlaybackDlg(int deviceId, int flag);
    void sig_DelGroupDevFromPlaybackDlg(int deviceId, int groupId, int kind);

public slots:
    void translation(LanguageType type) override;
    // Creates a notice with the text at the bottom-right corner of the screen and shows it
    // without modality; it rises, waits and closes by itself.
    void slot_showTipMessage(QString text);
    // Closes the program; with restart the event loop ends with the restart code.
    void on_closeBtn_clicked(bool restart, bool ask);

private slots:
    void slot_ResetWnd(int pane, int grid);
    void slot_SetWndTitle(int pane, int grid, QString text);
    void slot_SetWndMessage(int pane, int grid, QString text);
    void slot_SetWndBtnState(int pane, int button, int state);
    void slot_SetActiveWnd(int pane);
    void slot_ShowAlarmVideoDlg();

private:
    // The live and playback grids and the alarm-video dialog, with the pane records bound to their
    // surfaces.
    void CreateGrids();
    // Connects the emitters' signals to the grids or to the kept calls.
    void ConnectEmitters();
    void Keep(const MainWindowCall& call) { m_calls.Add(call); }
    // Runs work later on the GUI thread, in the order handed over; never waits.
    void Hand(std::function<void()> work);
    CVideoPane* GridOf(int grid) const;

    // Creates the shared device model, connects the device and group signals to it, and lets the
    // widget kit's device models find this window.
    void ConnectDeviceModel();

    QLabel* m_labTitle;
    CVideoPane* m_liveGrid = nullptr;
    CAlarmVideoDlg* m_alarmVideoDlg = nullptr;
    CVideoPane* m_playbackGrid = nullptr;
    CPlayBackDlg* m_playbackDlg = nullptr;
    CEMapDlg* m_emapDlg = nullptr;
    CRTMonitorOption* m_monitorOption = nullptr;

    KeptList<MainWindowCall> m_calls;

    ThreadHandOver* m_handOver = nullptr;

    // --- request posting and message dispatch (CMainWidgetDispatch.cpp) ---
public:
    // Posts a message to the command bus from any thread; nothing without RuntimeState. A request
    // (kind 0) first gets a request id, written into message, and a kept copy for its answer.
    // Always 0.
    static int PostRequest(CommandMessage* message);
    // The poll thread's function: runs PollLoop on the window given as context. 0.
    static int PollThreadProc(void* context);
    // Takes the queued answers and events one at a time and dispatches them until stopped; rests
    // 10 ms when the queue is empty.
    void PollLoop();
    // Routes one answer (with its kept request) or event to its handler (poll thread). 0.
    int DispatchMessage(const CommandMessage* message);
    // Stops the poll thread and waits for it; what is still queued stays undispatched.
    void StopPollThread();
    // Puts receivers in place of the window's own (null: the window's own again); the caller keeps
    // them alive while they are in place.
    void SetDispatchReceivers(DispatchReceivers* receivers);

signals:
    // The volume of the active live pane's sound (event 12), emitted on the poll thread.
    void sig_SetAudioVoice(int volume);

private:
    friend class MainWindowReceivers;
    void StartPollThread();
    void ConnectDispatchSignals();
    void DispatchResponse(DispatchReceivers* to, const CommandMessage& response);
    void DispatchEvent(DispatchReceivers* to, const CommandMessage& event);
    void DispatchVolume(DispatchReceivers* to, const CommandMessage& event);
    void DispatchDecodePassword(DispatchReceivers* to, const CommandMessage& event);

    CMyThread* m_pollThread = nullptr;
    std::atomic<bool> m_bStopPoll{true};
    ThreadEndMark m_pollEnd;
    std::unique_ptr<MainWindowReceivers> m_ownReceivers;
    std::atomic<DispatchReceivers*> m_receivers{nullptr};
    // Pages made on first use by the GUI thread and read by the poll thread; never deleted before
    // the window.
    std::atomic<CDeviceManagePage*> m_devicePage{nullptr};
    std::atomic<CSubRemoteCfg*> m_remoteCfg{nullptr};

    // --- the backup program (GUI thread) ---
public:
    // Starts the backup program when none runs (recording by its time plan with timeRecord, else
    // paused); in every case emits sig_BackStatusChange().
    void StartBackupProgram(bool timeRecord);
    // Asks the program to pause while it records, or to record while it is paused; the state
    // follows its reply, so the signal emitted right after still shows the old one.
    void PauseBackupRecording();
    void ResumeBackupRecording();
    // Emits sig_BackStatusChange() (the controller, when the state changed or the program ended).
    void BackStatusChange() override;
    // The controller completes a shutdown through the close button's path.
    void CloseMainWindow(bool restart, bool ask) override { on_closeBtn_clicked(restart, ask); }
    // The backup program's controller, created on first use (the factory's in tests).
    IBackupController* BackupController();

signals:
    // The backup state may have changed: what shows it reads RuntimeState::m_nBackupState again.
    void sig_BackStatusChange();

private:
    std::unique_ptr<IBackupController> m_backupController;
};

// Program-wide pointer to the main window, set while it exists.
extern CMainWidget* g_pMainWidget;
