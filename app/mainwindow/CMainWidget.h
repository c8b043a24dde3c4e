#pragma once

#include "CTranslationBase.h"

#include "CPlayWndInfo.h"
#include "CommandMessage.h"
#include "DocumentSaveGuard.h"
#include "IBackupController.h"
#include "MainWindowCall.h"
#include "MainWindowHost.h"
#include "MainWindowWatcher.h"
#include "VideoPaneTypes.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QTreeWidgetItem>

#include "ThreadEndMark.h"

#include <atomic>
#include <functional>
#include <memory>

class QShortcut;
class CAlarmNoticeBar;
class CAlarmNoticeWidget;
class CAlarmVideoDlg;
class CBusManagePage;
class CDeviceManagePage;
class CDisplayWidget;
class CMyThread;
class DispatchReceivers;
class QAction;
class MainWindowReceivers;
class CEMapDlg;
class CMainWidgetForm;
class CPersonnelManagePage;
class CPlayBackDlg;
class CpuGauge;
class CRTMonitorOption;
class CSubRemoteCfg;
class CSystemManagePage;
class CVideoPane;
class QToolButton;
class ThreadHandOver;
class XMLTask;
struct DEVICE_INFO;
struct OrgRecord;

// The client's one main window: a frameless frame with the logo, the system buttons, a row of tab
// buttons and the pages behind them, the status bar with the notice line, and the poll thread that
// hands the bus's answers and events to the pages and facades. Every page is its child, created at
// construction or on first use and hidden (never deleted) when another is shown.
//
// The facades reach it through MainWindowHost: each relay there emits its signal on the GUI thread
// (handed over by ThreadHandOver, which the thread sanitizer follows) without waiting.
class CMainWidget : public CTranslationBase, public MainWindowHost {
    Q_OBJECT
public:
    // Page numbers of slot_ChangePage, in the order of the tab buttons.
    enum Page { PageMonitor, PagePlayback, PageUsers, PageDevices, PageBusiness, PageSystem, PageCount };

    explicit CMainWidget(QWidget* parent = nullptr);
    // Stops the workers and releases every singleton of the run (CloseAllWork).
    ~CMainWidget() override;

    // Loads the adapters and play libraries and starts the bus with the user-interface callback.
    void InitLogic();
    // Builds the pages and their connections, the skin, the logo and the tab rights.
    void InitPages();
    // The skin of the frame: backgrounds, side-panel width and side, margins, border.
    void ApplySkin();
    // Stops every worker and releases every singleton, in the order the threads need.
    void CloseAllWork();

    // Reopens the live layout of preview.xml in the user folder (when Basic/RecoverPreview is on):
    // the pane count, the saved channels in their panes and the monitor task that was running.
    void RestorePreview();

    // Runs a monitor task in the live grid (the runner keeps its own copy; closeFirst closes the
    // task's panes first) and marks the scheme running (GUI thread).
    void RunMonitorScheme(const XMLTask* task, bool closeFirst);
    // Stops the running scheme, closing its panes, and marks none running.
    void StopMonitorScheme();

    // Pages and dialogs (null until created).
    CDisplayWidget* DisplayWidget() const { return m_displayWidget; }
    CVideoPane* LiveGrid() const;
    CAlarmVideoDlg* AlarmVideoDlg() const { return m_alarmVideoDlg; }
    CVideoPane* PlaybackGrid() const;
    CPlayBackDlg* PlayBackDlg() const { return m_playbackDlg; }
    CEMapDlg* EMapDlg() const { return m_emapDlg; }
    // The e-map viewer, made (hidden, at the window's size) when there is none.
    CEMapDlg* EnsureEMapDlg();
    CRTMonitorOption* MonitorOption() const { return m_monitorOption; }
    CPersonnelManagePage* PersonnelPage() const { return m_persPage; }
    CBusManagePage* BusinessPage() const { return m_busPage; }
    CSystemManagePage* SystemPage() const { return m_sysPage; }
    CDeviceManagePage* DevicePage() const { return m_devicePage.load(); }
    CSubRemoteCfg* RemoteCfgPage() const { return m_remoteCfg.load(); }
    CAlarmNoticeWidget* AlarmNoticeWidget() const { return m_alarmNoticeWidget; }
    QWidget* CurrentCenterPage() const { return m_curCenterPage; }
    QToolButton* CurrentTabButton() const { return m_curTabBtn; }
    CpuGauge* CpuGaugeWidget() const { return m_cpuGauge; }
    bool IsFullScreenMode() const { return m_bFullScreen; }
    // Puts a watcher on the window (null takes it off); the caller keeps it alive while it is on and
    // takes it off before the window's threads could still reach it. Without one nothing is kept.
    void SetWatcher(MainWindowWatcher* watcher) { m_watcher.store(watcher); }
    MainWindowWatcher* Watcher() const { return m_watcher.load(); }

    // --- relays of the facades (MainWindowHost): each emits its signal on the GUI thread ---
    int Post(CommandMessage* message) override { return PostRequest(message); }
    // Kind 0 resets a live pane when the live view grid exists, kind 1 an alarm pane when the
    // alarm video dialog exists; other kinds nothing.
    void ResetWnd(int pane, int kind) override;
    void SetWndTitle(int pane, int kind, const QString& text) override;
    void SetWndMessage(int pane, int kind, const QString& text) override;
    void SetWndNote(int pane, int kind, const QString& text) override;
    void SetWndPictureGone(int pane, int kind, const QString& text) override;
    // The message of a live (kind 0) or alarm (kind 1) pane until its next picture comes.
    void SetWndMessageUntilPicture(int pane, int kind, const QString& text);
    void SetWndBtnState(int pane, int button, int state) override;
    void RefreshWndBtnStatus(CPlayWndInfo* record) override;
    void FreshRtMonitor(int pane) override;
    // Only with the live view grid; a pane at or beyond the live pane count becomes 0.
    void SetActiveWnd(int pane) override;
    void SetLiveFunctionParam(int pane, int mode) override;
    void StartReconnectTimer() override;
    bool HasAlarmVideoDlg() override { return m_alarmVideoDlg != nullptr; }
    void ShowAlarmVideoDlg() override;
    void ShowAlarmLink(PendingLinkage linkage) override;
    void OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                        int reason) override;
    void ShowEmapRequest() override;
    void EmitEmapAlarm(int deviceId, int channel, int flag, int state) override;
    void EmitDeviceAlarmsCleared(int deviceId, int alarmInputs) override;
    // An alarm notice (event 5): a pooled notice record of device, channel, alarm type and time.
    void InsertAlarmInfo(CommandMessage entry) override;
    // An operation notice (event 5, sub-kind 10): a pooled notice record and the entry's text.
    void InsertOperateInfo(CommandMessage entry) override;
    void InsertDeviceToPlaybackDlg(int deviceId, int flag) override;
    void DelGroupDevFromPlaybackDlg(int deviceId, int groupId, int kind) override;
    void NotifyDeviceUpdated(int deviceId) override;
    // Reads the device's decoder screen division through the configuration facade (270).
    void OnDeviceLogined(int deviceId) override;
    void CreateDevChannelItem(void* treeItem, long deviceId, int channels, int alarmOutputs,
                              bool singleChannel) override;
    void SetDevImage(void* treeItem, int state, bool singleChannel) override;
    void SetChannelImage(void* treeItem, int index, int state, bool singleChannel, bool alarmOutput) override;
    void MonitorOptionNotify(CommandMessage event) override;
    // The remote configuration of a device (the device tree's menu), on the GUI thread.
    void ShowRemoteConfigure(int deviceId) override;
    void ShowPrompt(const QString& text) override;
    // Pops up the slide-up notice with text, only when show is set.
    void ShowTipMessage(const QString& text, bool show);

signals:
    void sig_AddDevice(long deviceId);
    void sig_DelDevice(long deviceId, long groupId);
    void sig_UpdateDevice(long deviceId);
    void sig_AddGroupOrg(long groupId);
    void sig_DelGroupOrg(long groupId);
    void sig_EditGroupOrg(long groupId);
    void sig_DelDevTreeItem(QTreeWidgetItem* item, bool removeChildren);
    void sig_SetDevImage(QTreeWidgetItem* item, int state, bool singleChannel);
    void sig_CreateDevChannelItem(QTreeWidgetItem* item, long deviceId, int channels, int alarmOutputs,
                                  bool singleChannel);
    void sig_SetChannelImage(QTreeWidgetItem* item, int index, int state, bool singleChannel, bool alarmOutput);
    void sig_resetWnd(int pane);
    void sig_resetAlarmWnd(int pane);
    void sig_startReconnectTimer();
    void sig_showAlarmVideoDlg(bool show);
    void sig_insertDeviceToPlaybackDlg(long deviceId, int flag);
    void sig_delGroupDevFromPlaybackDlg(long deviceId, long groupId, int kind);
    void sig_InsertAlarmInfo(long noticeId);
    void sig_InsertOperateInfo(long noticeId, QString text);
    void sig_SetWndBtnState(int pane, Btn_type_EX button, int state);
    void sig_SetWndMessage(int pane, int kind, QString text);
    void sig_SetWndNote(int pane, int kind, QString text);
    void sig_SetWndPictureGone(int pane, int kind, QString text);
    void sig_SetWndTitle(int pane, int kind, QString text);
    void sig_freshRtMonitor(int pane);
    void sig_ShowEmap();
    void sig_RefreshWndBtnStatus(CPlayWndInfo* record);
    void sig_showTipMessage(QString text);
    void sig_setActiceWnd(int pane);
    void sig_ShowbusPage();
    void sig_changeVideoNum(int count);

public slots:
    void intPageMonitor(bool checked = false);
    void intPlayback(bool checked = false);
    void intPagePersManage(bool checked = false);
    void intPageDevManage(bool checked = false);
    void intPageBusManage(bool checked = false);
    void intPageSysManage(bool checked = false);
    void intPageRemoteCfg(ulong deviceId);
    void intPageRemoteCfg();
    // 0 monitor, 1 playback, 2 users, 3 devices, 4 business, 5 system; every value shows topWiget.
    void slot_ChangePage(int page);
    void slot_ShowPlaybackDlg();
    void slot_ShowRemoteConfigure(DEVICE_INFO* device);
    void slot_ShowAllInfoDlg();
    void slot_ShowAlarmvideoPane();
    void slot_ShowEmap();
    // Creates a notice with the text at the bottom-right corner of the screen and shows it
    // without modality; it rises, waits and closes by itself.
    void slot_showTipMessage(QString text);
    void slot_freshRtMonitor(int pane);
    void slot_setVoice(int volume);
    void translation();
    void translation(LanguageType type) override;
    void on_m_btnFullScreen_clicked(bool on);
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool maximise);
    // Shutdown (restart false) or restart; asks first when ask is set.
    void on_closeBtn_clicked(bool restart, bool ask);
    void on_closeBtn_clicked(bool restart);
    void on_closeBtn_clicked();
    // The end a signal asks for (a desktop's logout or shutdown): the close, without a question and
    // without waiting for the operator on anything.
    void EndOnSignal();
    // Writes the live layout to preview.xml in the user folder (when Basic/RecoverPreview is on).
    void SavePreview();
    // A backup command by number: 0 and 2 start (time recording), 1 pause, 3 quit, 4 restart.
    void slot_SendBackUpProgress(int command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Saves the device file, accepts, and closes every other top-level window.
    void closeEvent(QCloseEvent* event) override;
    // The one-second tick of the daily time check.
    void timerEvent(QTimerEvent* event) override;
    // The window manager's maximise is turned into the window's own (X11 has no maximise command
    // to intercept): the state change is undone and maxBtn takes it over.
    void changeEvent(QEvent* event) override;

private:
    // Full-screen mode on or off, with its reveal edges.
    void SetFullScreen(bool on);
    // Moves page into the centre in place of the current one (hidden), showing it with show.
    void ShowCenterPage(QWidget* page, bool show = true);
    // A page of the tabs without the side panel: in the centre, its tab the current one.
    void ShowTabPage(QWidget* page, QToolButton* tab, bool show = true);
    // The page, created with the window as parent on first use.
    template <class Page> Page* Made(Page*& page) {
        if (!page)
            page = new Page(this);
        return page;
    }
    // Makes tab the current tab button: fonts and check states swap with the previous one.
    void SelectTab(QToolButton* tab);
    // Hides the tabs the user's rights do not allow.
    void ApplyTabRights();
    // The signal connections of the pages and the models.
    void ConnectPages();
    void ConnectRecorders();
    bool SidePanelOnRight() const;

    // Tells the watcher, when there is one, of a relay carried out or of a call no page carries out yet.
    void Keep(const MainWindowCall& call) {
        if (MainWindowWatcher* watcher = m_watcher.load())
            watcher->Relayed(call);
    }
    // Runs work later on the GUI thread, in the order handed over; never waits.
    void Hand(std::function<void()> work);

    std::unique_ptr<CMainWidgetForm> ui;
    QToolButton* m_tabButtons[PageCount] = {};
    QWidget* m_curSideWidget = nullptr;
    QWidget* m_curCenterPage = nullptr;
    CRTMonitorOption* m_monitorOption = nullptr;
    CDisplayWidget* m_displayWidget = nullptr;
    CSystemManagePage* m_sysPage = nullptr;
    CPersonnelManagePage* m_persPage = nullptr;
    CBusManagePage* m_busPage = nullptr;
    QToolButton* m_curTabBtn = nullptr;
    CPlayBackDlg* m_playbackDlg = nullptr;
    CAlarmVideoDlg* m_alarmVideoDlg = nullptr;
    CAlarmNoticeWidget* m_alarmNoticeWidget = nullptr;
    CAlarmNoticeBar* m_alarmNoticeBar = nullptr;
    CEMapDlg* m_emapDlg = nullptr;
    CpuGauge* m_cpuGauge = nullptr;
    QRect m_normalGeometry;
    bool m_bFullScreen = false;
    QShortcut* m_leaveFullScreen = nullptr;
    int m_timerId = 0;

    std::atomic<MainWindowWatcher*> m_watcher{nullptr};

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

    // --- the system menu, the About box and the end of local recordings (CMainWidgetSystem.cpp) ---
public:
    // Stops every local recording: a worker asks for the stop of each recording channel (request
    // 158) once a second until none records, and the caller waits for it. A channel that never
    // stops ends the wait after the pass limit.
    void StopLocalRecordings();
    // How long StopLocalRecordings waits for the recordings to end before it gives up (10 s).
    void SetRecordStopTimeLimit(int ms) { m_recordStopLimitMs = ms; }
    // The daily time check: on a day chosen by Time/isCheck, the first check within a minute from
    // Time/CheckTime sends every logged-in device the time notification (276), once that day.
    void CheckDeviceTime();
    // The clock of the time check (tests); null: the system clock.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The versions of the program, the backup program and the configuration library, in a
    // version window (modal).
    void ShowAbout();
    // The sign-out or exit question of key, with how many downloads it stops when there are any.
    QString StopQuestion(const char* key) const;

public slots:
    // The key button's system menu.
    void slot_KeyBtnClick();
    void slot_ButtonClick(QAction* action);

private:
    static int RecordStopThreadProc(void* context);
    void RecordStopLoop();
    // Closes every window and, for a restart, ends the event loop with 773; once per run.
    void FinishShutdown(bool restart);

    CMyThread* m_recordStopThread = nullptr;
    std::atomic<bool> m_bStopRecordStop{false};
    int m_recordStopLimitMs = 10000;
    ThreadEndMark m_recordStopEnd;
    // preview.xml: a file that did not read is kept as "preview.xml.bad" by the next save.
    DocumentSaveGuard m_previewGuard;
    // 0 none, 1 waiting for the backup program to quit, 2 finished.
    int m_shutdownStage = 0;
    bool m_endingOnSignal = false; // no prompt waits for the operator any more
    std::function<QDateTime()> m_clock;
    QDate m_lastTimeCheck;
    // --- device and group operations of the management pages, display slots (CMainWidgetDevices.cpp) ---
public:
    // 0 when the store took the device (announced, queued for login), -1 otherwise.
    int AddDevice(DEVICE_INFO device);
    // The store's result (0 or -1); -1 when no device has the id. An accepted change of a logged-in
    // device's connection drops its video to reconnect.
    int UpdateDevice(DEVICE_INFO device);
    // Removes the device, logging it out when the stored record is logged in or reconnecting.
    void DeleteDevice(DEVICE_INFO device);
    // Takes deleted devices out of every user's documents (the e-maps included) and has a running
    // backup program read its plan again, once, when the plan named any of them.
    void ForgetDeletedDevice(int id);
    void ForgetDeletedDevices(const QList<int>& ids);
    // 0 when added (the record receives its new id), -1 when the name exists or the store refused.
    int AddGroup(OrgRecord* group);
    void EditGroup(long groupId);
    // Removes the group with its sub-groups and devices; the root group is emptied, not removed. 0.
    int DeleteGroup(OrgRecord group);

public slots:
    // The live grid's active pane changed: buttons, sound and the monitor panel follow it.
    void slot_onActiveWnd(int pane);
    void slot_changeWndNum(int count);
    // The grid's volume control of a pane: the listening live pane takes the volume.
    void slot_setDecVoice(int pane, int volume);
};

// Carried by queued connections of the relays' signals.
Q_DECLARE_METATYPE(QTreeWidgetItem*)
Q_DECLARE_METATYPE(CPlayWndInfo*)

// Program-wide pointer to the main window, set by its constructor while it exists.
extern CMainWidget* g_pMainWidget;
