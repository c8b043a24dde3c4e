/*
 * Runs the application's main window, from building its frame and pages to taking the process's
 * singletons down in order at the end. The constructor makes the form and pages first, then the
 * facades, the poll thread and the bus callback, and only then ConnectPages, which needs the pages
 * that InitPages made. The tab slots share one centre layout through ShowCenterPage and one
 * selected tab through SelectTab; playback is the exception and opens over the window instead.
 * Closing runs through on_closeBtn_clicked into FinishShutdown, with m_shutdownStage telling a
 * nested call from the first. The destructor then calls CloseAllWork, which ends what produces
 * messages before it releases the objects that handle them.
 */
#include "CMainWidget.h"

#include "AppPaths.h"
#include "BusCodes.h"
#include "CAlarmHandle.h"
#include "CAlarmNoticeBar.h"
#include "CAlarmNoticeWidget.h"
#include "CAlarmVideoDlg.h"
#include "CAudioCollection.h"
#include "CBusManagePage.h"
#include "CChannelNameWidget.h"
#include "CConfigureHandle.h"
#include "CDeviceManagePage.h"
#include "CDisplayWidget.h"
#include "CEMapDlg.h"
#include "CInitLanguage.h"
#include "CLogicMdl.h"
#include "CMainWidgetForm.h"
#include "CMyApplication.h"
#include "CMyDeviceListModel.h"
#include "CMyThread.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CProjectCommandHandler.h"
#include "CRTMonitorOption.h"
#include "CSubRemoteCfg.h"
#include "CSystemManagePage.h"
#include "CTipMessageWidget.h"
#include "CUserDeviceModel.h"
#include "CVideoPane.h"
#include "CWndInfo.h"
#include "CommonHelpers.h"
#include "CpuGauge.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "IniReader.h"
#include "LiveViewHandle.h"
#include "LockDlg.h"
#include "MainWindowDeviceOperations.h"
#include "MainWindowLink.h"
#include "MainWindowReceivers.h"
#include "NewPlayer.h"
#include "PageFrame.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "SdkRegistry.h"
#include "ThreadHandOver.h"
#include "TipsDlg.h"
#include "UiEventCallback.h"

#include <QShortcut>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// Set at the start of the constructor body and cleared at the end of the destructor, so it is null
// before the first window and after the last. It owns nothing.
CMainWidget* g_pMainWidget = nullptr;

namespace {
// param2 of a notice (event 5) that is an operation-log entry.
constexpr int kOperationNotice = 10;
// The daily time check's tick.
constexpr int kTimerMs = 1000;
// The logo opens the About box left of this x.
constexpr int kAboutLogoWidth = 200;
// The processor-load widget's place before the status bar first moves it.
const QRect kCpuGaugeGeometry(800, 665, 180, 25);

// Gives an empty rectangle at 0,0 when there is no primary screen. The constructor's centring then
// works out a negative position, and std::max turns it into 0,0.
QRect AvailableGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

// The order of the steps carries the meaning: what a step uses was made by an earlier one. Moving
// a step up can leave it with null pages, or let the poll thread make a singleton that has to be
// made on the GUI thread.
CMainWidget::CMainWidget(QWidget* parent)
    : CTranslationBase(CLanguageManage::GetInstance(), parent), ui(std::make_unique<CMainWidgetForm>()) {
    // 1. The process-wide pointer.
    g_pMainWidget = this;
    // Qt stores the arguments of a queued signal by registered type. Without these registrations a
    // signal carrying one of the types could not be delivered from another thread, so they come
    // before any thread starts.
    qRegisterMetaType<CommandMessage>("CommandMessage");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    qRegisterMetaType<CPlayWndInfo*>("CPlayWndInfo*");
    // Made on the GUI thread and owned by the window. CloseAllWork deletes it, after the host
    // pointer is withdrawn.
    m_handOver = new ThreadHandOver();

    // 2. The form and the pages.
    ui->SetupUi(this);
    // The bar belongs to the form, and this is only a shorter way to it. It has to be set before
    // InitPages, which starts the bar.
    m_alarmNoticeBar = ui->m_alarmNoticeBar;
    InitPages();

    // 3. A frameless window centred on the screen's available area.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    const QRect area = AvailableGeometry();
    // On an area of 1920 x 1040 at 0,0 a window of 1280 x 800 goes to x = (1920 - 1280) / 2 = 320
    // and y = (1040 - 800) / 2 = 120. For a window larger than the area the halves turn negative,
    // and std::max keeps its top left corner on the screen.
    move(std::max(area.left(), (area.width() - width()) / 2), std::max(area.top(), (area.height() - height()) / 2));

    // 4. The window watches its title band, its logo and its status bar.
    ui->m_topWidget->installEventFilter(this);
    ui->TextLogoWidget->installEventFilter(this);
    ui->statusBar->installEventFilter(this);

    // The facades and the play-window registry are first made here, on the GUI thread, before the
    // poll thread can make them; the facades reach this window from then on. The panes are drawn by
    // QImageRender unless "[Video] Renderer=DirectDraw" in the installation's Config.ini asks for
    // DirectDraw first.
    if (!AppPaths::GlobalUserFolder().isEmpty()) {
        // A missing key reads as an empty text, which differs from DirectDraw, so kQImage is
        // chosen. Case does not matter: "directdraw" counts as well. With an empty user folder
        // nothing is set here, and CWndInfo keeps the kind it has.
        const QSettings config(AppPaths::GlobalUserFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        const bool directDraw = config.value(QStringLiteral("Video/Renderer"))
                                    .toString()
                                    .compare(QLatin1String("DirectDraw"), Qt::CaseInsensitive) == 0;
        CWndInfo::SetFirstRenderKind(directDraw ? CWndInfo::kDirectDraw : CWndInfo::kQImage);
    }
    NewPlayer::GetInstance();
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    CConfigureHandle::GetInstance();
    ChannelNameEditor::InstallMaker([] { return new CChannelNameWidget(); });
    MainWindowHost::Install(this);

    // 5. The poll thread runs before the bus can call back.
    ConnectDispatchSignals();
    StartPollThread();
    // 6. Adapters, play libraries, decode channels and the callback.
    InitLogic();
    // 7. Every device is queued for automatic login (notify 203).
    for (int id : DataCenter::GetInstance()->GetDeviceIds())
        live->AddReconnectDevice(id);
    // 8. The daily time check's timer.
    m_timerId = startTimer(kTimerMs);
    // 9. The singletons of the GUI thread.
    CMyDeviceListModel::GetInstance();
    CUserDeviceModel::GetInstance();
    CAudioCollection::GetInstance();
    NewPlayer::GetInstance();
    // 10. The connections of the models, the notice panel and bar, the grids and the pages.
    ConnectPages();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWidget::SavePreview);
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    connect(ui->m_KeyMenu, &QToolButton::clicked, this, &CMainWidget::slot_KeyBtnClick);
    // 11. Not in full screen; the backup program starts with the user's recording-plan setting.
    m_bFullScreen = false;
    StartBackupProgram(DataCenter::GetInstance()->GetSystemSettings().StartRecordPlan);
    // 12. The recording index.
    RecordStorageManager::GetInstance();
    // 13. The operation log notes the login.
    CommandMessage entry;
    entry.code = kEventNotice;
    entry.kind = kMessageNotify;
    entry.param2 = kOperationNotice;
    // Whole seconds, not milliseconds, since the field holds 32 bits.
    entry.param7 = int32_t(QDateTime::currentSecsSinceEpoch());
    // For a user named "user1" the text starts with "[user1]" and goes on with the translated
    // login words. The size of the field goes along as the limit of the copy.
    CopyTextField(entry.text, sizeof entry.text,
                  QLatin1Char('[') + DataCenter::GetInstance()->GetCurrentUserName() + QLatin1Char(']') +
                      LanguageText("Tip.Login System"));
    InsertOperateInfo(entry);
}

// Works in two parts. Pointers, texts, skin and logo need no page and come first; the pages, the
// tab connections and the tab rights follow once the users' folder is found. Without that folder
// the method returns early, the page pointers stay null and the tabs stay unconnected, which is
// why later code tests pointers such as m_displayWidget before it uses them. The user, device,
// business and system pages are not made here but on their first visit.
void CMainWidget::InitPages() {
    // 1. The tab buttons in page order; no page yet.
    m_tabButtons[PageMonitor] = ui->tabpage_Monitor;
    // translation() and slot_ChangePage index this array by page number, so every entry has to be
    // filled before translation() is called further down.
    m_tabButtons[PagePlayback] = ui->tabpage_PlayBack;
    m_tabButtons[PageUsers] = ui->tabpage_PersonnelManage;
    m_tabButtons[PageDevices] = ui->tabpage_DevManage;
    m_tabButtons[PageBusiness] = ui->tabpage_BusinessManage;
    m_tabButtons[PageSystem] = ui->tabpage_SystemManage;
    // Null here means "not made yet" or "nothing shown yet". ShowCenterPage and intPageMonitor
    // test these two before they take an old widget out of its layout.
    m_curSideWidget = m_curCenterPage = nullptr;
    m_monitorOption = nullptr;
    m_displayWidget = nullptr;
    m_devicePage = nullptr;
    m_remoteCfg = nullptr;
    m_alarmNoticeWidget = nullptr;
    m_sysPage = nullptr;
    m_persPage = nullptr;
    m_busPage = nullptr;
    m_playbackDlg = nullptr;
    m_alarmVideoDlg = nullptr;
    m_emapDlg = nullptr;
    // 2-3. Texts and skin.
    translation();
    ApplySkin();

    // 4. The logo's picture gives the logo and the title band their sizes (0 when it is missing).
    const QString folder = AppPaths::ProgramFolder();
    const QString logoPath = folder + QStringLiteral("/../Resources/NVRLogoText.png");
    const QPixmap logo(logoPath);
    ui->TextLogoWidget->setFixedSize(logo.width(), logo.height());
    ui->m_topWidget->setFixedHeight(logo.height());
    ui->TextLogoWidget->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(logoPath));

    // 5. Without the users' folder there are no pages.
    const QString userFolder = folder + QStringLiteral("/../User");
    if (!QDir(userFolder).exists()) {
        TipsDlg tip;
        tip.ShowTip(LanguageText("Tip.Can't find the user!"), LanguageText("System.Prompt"), true, 0);
        return;
    }
    // 6-7. Title, icon and title band.
    setWindowTitle(IniReader(userFolder + QStringLiteral("/Config.ini")).GetValue(QStringLiteral("Basic/Title")));
    RuntimeState* state = RuntimeState::GetInstance();
    setWindowIcon(QIcon(state->GetIconPath(QStringLiteral("IPC"), QStringLiteral("MainWnd"))));
    // The object name in the selector keeps the picture on the band itself. A bare QWidget rule
    // would reach the widgets inside the band too.
    ui->m_topWidget->setStyleSheet(
        QStringLiteral("QWidget#m_topWidget{ background-image:url(%1);}")
            .arg(state->GetIconPath(QStringLiteral("titleBack"), QStringLiteral("MainWnd"))));
    // 8. Style sheets of the frame's parts.
    const QString oemStyle = QStringLiteral("OEMStyle.conf");
    ui->tabWidget->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget"), oemStyle));
    ui->topWiget->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget"), oemStyle));
    ui->statusBar->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar"), oemStyle));
    ui->OptionWidget->setStyleSheet(
        QStringLiteral("QWidget#OptionWidget{%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oemStyle)));
    // 9. The system buttons' pictures and sizes.
    PageFrame::ApplySystemButtons(ui->sysButton, ui->m_sysbtnLayout, ui->Minibtn, ui->maxBtn, ui->closeBtn);
    state->ApplyPictureButtonSkin(ui->m_KeyMenu, QStringLiteral("MainWig_MenuNorm_Chk"),
                                  QStringLiteral("PicSetting.Conf"));

    // 10. The monitor page first.
    m_curTabBtn = ui->tabpage_Monitor;
    // m_curTabBtn already names this tab, so SelectTab swaps no fonts on this first call. The slot
    // also makes m_monitorOption and m_displayWidget, which ConnectPages later connects.
    intPageMonitor(true);

    // 11. The pages built with the window.
    m_playbackDlg = new CPlayBackDlg(this);
    m_playbackDlg->hide();
    m_alarmVideoDlg = new CAlarmVideoDlg(this);
    m_alarmNoticeWidget = new CAlarmNoticeWidget(this);
    m_alarmNoticeWidget->hide();
    EnsureEMapDlg();
    m_alarmNoticeBar->Start();

    // 12. Tabs to their pages; the playback page returns through its own signal.
    connect(ui->tabpage_Monitor, &QToolButton::clicked, this, &CMainWidget::intPageMonitor);
    connect(ui->tabpage_PlayBack, &QToolButton::clicked, this, &CMainWidget::intPlayback);
    connect(ui->tabpage_PersonnelManage, &QToolButton::clicked, this, &CMainWidget::intPagePersManage);
    connect(ui->tabpage_DevManage, &QToolButton::clicked, this, &CMainWidget::intPageDevManage);
    connect(ui->tabpage_BusinessManage, &QToolButton::clicked, this, &CMainWidget::intPageBusManage);
    connect(ui->tabpage_SystemManage, &QToolButton::clicked, this, &CMainWidget::intPageSysManage);
    // The button's checked state arrives as the argument, so a click both enters and leaves full
    // screen.
    connect(ui->m_btnFullScreen, &QToolButton::clicked, this, &CMainWidget::on_m_btnFullScreen_clicked);
    // Esc leaves full screen, wherever the focus is in the window.
    m_leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_leaveFullScreen->setContext(Qt::WindowShortcut);
    // An enabled shortcut would take Esc away from the widget that has the focus. SetFullScreen
    // enables it only for as long as full screen lasts.
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QShortcut::activated, this, [this] {
        if (m_bFullScreen)
            SetFullScreen(false);
    });
    connect(ui->Minibtn, &QToolButton::clicked, this, [this] { on_Minibtn_clicked(); });
    connect(ui->maxBtn, &QToolButton::clicked, this, &CMainWidget::on_maxBtn_clicked);
    // The lambda drops the bool of the clicked signal. Passed on, it would choose the overload
    // whose bool means restart.
    connect(ui->closeBtn, &QToolButton::clicked, this, [this] { on_closeBtn_clicked(); });
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    // The playback page covers the window and its tabs, so it asks for another page by number, and
    // slot_ChangePage turns the number into the matching tab slot.
    connect(m_playbackDlg, &CPlayBackDlg::sig_changeMainPage, this, &CMainWidget::slot_ChangePage);
    connect(m_playbackDlg, &CPlayBackDlg::sig_SetMainFullScreen, this, &CMainWidget::on_m_btnFullScreen_clicked);

    // 13. Tab rights.
    ApplyTabRights();
}

// The monitor and system tabs are not handed over, so the user's rights leave them as they are.
void CMainWidget::ApplyTabRights() {
    PageFrame::ApplyTabRights(ui->tabpage_PersonnelManage, ui->tabpage_PlayBack, ui->tabpage_DevManage,
                              ui->tabpage_BusinessManage);
}

// Both ApplySkin, which orders the layout, and mouseMoveEvent, which looks for the screen edge,
// ask here, so the panel appears from the side on which it is laid out. Any value but 0 means the
// right side.
bool CMainWidget::SidePanelOnRight() const {
    return RuntimeState::GetInstance()->m_leftRight != 0;
}

// Takes colours, widths, margins and the side of the panel from RuntimeState and lays the frame
// out again. It touches only widgets of the form, so InitPages can call it before any page exists.
void CMainWidget::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    const QString oemStyle = QStringLiteral("OEMStyle.conf");
    ui->CenterWidget->setStyleSheet(
        QStringLiteral("QWidget#CenterWidget{%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oemStyle)));
    ui->OptionWidget->setFixedWidth(state->m_mainSideWidth);
    // The four values stand in the order left, top, right, bottom, as setContentsMargins takes
    // them.
    const int32_t* side = state->m_mainSideMargins;
    ui->vLayout_option->setContentsMargins(side[0], side[1], side[2], side[3]);
    // addWidget appends, so the order of the two calls below decides which widget stands on the
    // left. Both are taken out first, or the old order would remain. The stretch of 1 gives the
    // centre the spare width, while the side panel keeps the fixed width set above.
    ui->horizontalLayout->removeWidget(ui->OptionWidget);
    ui->horizontalLayout->removeWidget(ui->CenterWidget);
    if (SidePanelOnRight()) {
        ui->horizontalLayout->addWidget(ui->CenterWidget, 1);
        ui->horizontalLayout->addWidget(ui->OptionWidget);
    } else {
        ui->horizontalLayout->addWidget(ui->OptionWidget);
        ui->horizontalLayout->addWidget(ui->CenterWidget, 1);
    }
    int left = 0, top = 0, right = 0, bottom = 0, spacing = 0;
    state->GetMainMargins(&left, &top, &right, &bottom);
    state->GetMainSpacing(&spacing);
    ui->horizontalLayout->setContentsMargins(left, top, right, bottom);
    ui->horizontalLayout->setSpacing(spacing);
    if (SidePanelOnRight() && state->GetOEMType() == 1) {
        ui->horizontalLayout_3->removeWidget(ui->m_btnFullScreen);
        // The button has just been taken out of the row, so index 6 counts the row without it.
        ui->horizontalLayout_3->insertWidget(6, ui->m_btnFullScreen);
    } else if (!SidePanelOnRight() && state->GetOEMType() == 2) {
        ui->TextLogoWidget->setMinimumSize(465, 40);
    }
    setStyleSheet(QStringLiteral("QFrame#CMainWidget{border: 1px solid %1}").arg(state->m_borderColorText));
}

// Puts a page, which must not be null, in place of the current one. The old page is only hidden
// and taken out of the layout, not deleted, so it keeps its contents for the next visit. Given the
// page that is already current, the method hides it and adds it again. With show false the page
// stays hidden until it shows itself, as the business and remote-configuration pages do.
void CMainWidget::ShowCenterPage(QWidget* page, bool show) {
    if (m_curCenterPage) {
        ui->CenterLayout->removeWidget(m_curCenterPage);
        m_curCenterPage->hide();
    }
    ui->CenterLayout->addWidget(page);
    if (show)
        page->show();
    m_curCenterPage = page;
}

// Hides the side panel first, because only the monitor page uses it; intPageMonitor shows it
// again.
void CMainWidget::ShowTabPage(QWidget* page, QToolButton* tab, bool show) {
    ui->OptionWidget->hide();
    ShowCenterPage(page, show);
    SelectTab(tab);
}

// Moves the selected look by exchanging fonts. With Monitor bold and Devices normal, choosing
// Devices gives Monitor the normal font and Devices the bold one, so the bold font stays on one
// tab. The old font has to be kept before it is overwritten, and code that changed m_curTabBtn
// without this method would leave the bold font on the wrong tab.
void CMainWidget::SelectTab(QToolButton* tab) {
    if (m_curTabBtn && m_curTabBtn != tab) {
        const QFont previous = m_curTabBtn->font();
        m_curTabBtn->setFont(tab->font());
        tab->setFont(previous);
        m_curTabBtn->setChecked(false);
    }
    // Also done for the tab that is already current, since a click on a checked button can uncheck
    // it.
    tab->setChecked(true);
    m_curTabBtn = tab;
}

// The only slot that fills the side panel. The first call makes the panel and the live grid; later
// calls put the same two objects back, so the open panes stay as they were.
void CMainWidget::intPageMonitor(bool) {
    // On a second visit this is m_monitorOption itself. Taking it out before it is added again
    // keeps the layout from holding it twice.
    if (m_curSideWidget) {
        ui->vLayout_option->removeWidget(m_curSideWidget);
        m_curSideWidget->hide();
    }
    ui->vLayout_option->addWidget(Made(m_monitorOption));
    m_monitorOption->show();
    m_curSideWidget = m_monitorOption;

    Made(m_displayWidget);
    // The slot runs on each visit, but the gauge is made once. As a direct child of the window,
    // made after the form's widgets, it lies above them and belongs to no layout, so it has to be
    // moved by hand.
    if (!m_cpuGauge) {
        // From now on the event filter keeps it in the bottom-right corner.
        m_cpuGauge = new CpuGauge(this);
        m_cpuGauge->setObjectName(QStringLiteral("CpuGauge"));
        m_cpuGauge->show();
        m_cpuGauge->setGeometry(kCpuGaugeGeometry);
    }
    ShowCenterPage(m_displayWidget);
    SelectTab(ui->tabpage_Monitor);
    ui->OptionWidget->show();
}

// Playback never becomes the centre page: m_curCenterPage and m_curTabBtn keep their values, and
// the page underneath is there again once the playback page goes.
void CMainWidget::intPlayback(bool) {
    if (!m_playbackDlg)
        m_playbackDlg = new CPlayBackDlg(this);
    slot_ShowPlaybackDlg();
}

void CMainWidget::slot_ShowPlaybackDlg() {
    if (!m_playbackDlg)
        return;
    // Position, full-screen state and the maximise button are copied at each showing, because the
    // main window may have changed since the last one.
    m_playbackDlg->ShowOnGeometry(geometry(), m_bFullScreen);
    m_playbackDlg->SetMaxButtonChecked(ui->maxBtn->isChecked());
}

void CMainWidget::intPagePersManage(bool) {
    ShowTabPage(Made(m_persPage), ui->tabpage_PersonnelManage);
}

void CMainWidget::intPageDevManage(bool) {
    // The poll thread reads the page's pointer: it is stored once, made.
    if (!m_devicePage.load())
        m_devicePage.store(new CDeviceManagePage(this));
    ShowTabPage(m_devicePage.load(), ui->tabpage_DevManage);
}

void CMainWidget::intPageBusManage(bool) {
    // ShowTabPage would hide the page and have it shown anew through sig_ShowbusPage, so a visit
    // to the page that is already current takes this shorter way.
    if (m_busPage && m_curCenterPage == m_busPage) {
        // The business page shows already (its tab clicked again, or the playback window's business
        // tab): the operator's open entry stays, with its unsaved edits, and nothing asks to save.
        ui->OptionWidget->hide();
        m_busPage->show();
        SelectTab(ui->tabpage_BusinessManage);
        return;
    }
    // The page and its connection are made together, once. Connecting on each visit would run
    // slot_showBusImage several times for one signal.
    if (!m_busPage)
        connect(this, &CMainWidget::sig_ShowbusPage, Made(m_busPage), &CBusManagePage::slot_showBusImage);
    // The business page shows itself when asked.
    ShowTabPage(m_busPage, ui->tabpage_BusinessManage, false);
    // Sent after ShowTabPage, so the page is already in the layout when it shows itself.
    emit sig_ShowbusPage();
}

void CMainWidget::intPageSysManage(bool) {
    // The page connects its backup commands to this window itself.
    ShowTabPage(Made(m_sysPage), ui->tabpage_SystemManage);
}

// Opens without SelectTab, as this page has no tab: the tab chosen last stays marked.
void CMainWidget::intPageRemoteCfg(ulong deviceId) {
    ui->OptionWidget->hide();
    if (!m_remoteCfg.load())
        m_remoteCfg.store(new CSubRemoteCfg(this));
    ShowCenterPage(m_remoteCfg.load(), false);
    // The device goes in before the page is shown, because ShowConfigure itself is not told which
    // device is meant.
    RemoteCfgPage()->SetDevice(long(deviceId));
    RemoteCfgPage()->ShowConfigure(true);
}

void CMainWidget::intPageRemoteCfg() {
    intPageRemoteCfg(0);
}

void CMainWidget::slot_ShowRemoteConfigure(DEVICE_INFO* device) {
    if (!device)
        return;
    intPageRemoteCfg(ulong(device->ID));
    RemoteCfgPage()->ShowConfigure(true);
}

// Page numbers index both kPages and m_tabButtons, so the two must keep the same order. Page 3,
// for example, runs intPageDevManage and then checks button 3. A number outside 0 to PageCount - 1
// changes no page.
void CMainWidget::slot_ChangePage(int page) {
    using PageSlot = void (CMainWidget::*)(bool);
    static const PageSlot kPages[PageCount] = {
        &CMainWidget::intPageMonitor,   &CMainWidget::intPlayback,      &CMainWidget::intPagePersManage,
        &CMainWidget::intPageDevManage, &CMainWidget::intPageBusManage, &CMainWidget::intPageSysManage,
    };
    if (page >= 0 && page < PageCount) {
        (this->*kPages[page])(true);
        // Needed for playback, whose slot does not call SelectTab; for the other pages the tab is
        // checked already.
        m_tabButtons[page]->setChecked(true);
    }
    // Done for a number out of range as well, so the caller gets the tab band back in any case.
    ui->topWiget->show();
}

void CMainWidget::on_m_btnFullScreen_clicked(bool on) {
    SetFullScreen(on);
}

// The one place that changes m_bFullScreen after the start, so that the button, the shortcut, the
// event filters and the window state change together. The full-screen button, Esc and the playback
// page all end here.
void CMainWidget::SetFullScreen(bool on) {
    // Without tracking, Qt sends move events only while a button is held down, and mouseMoveEvent
    // could not notice the pointer reaching an edge.
    setMouseTracking(on);
    ui->topWiget->setVisible(!on);
    ui->maxBtn->SetEnabled(!on);
    // Sets the button right when the change came from Esc or the playback page and not from a
    // click on it.
    ui->m_btnFullScreen->setChecked(on);
    // Null when InitPages returned early for want of the users' folder.
    if (m_leaveFullScreen)
        m_leaveFullScreen->setEnabled(on);
    if (on) {
        // These two filters serve only to hide the band and the panel again when the pointer
        // leaves them, so they are installed for full screen alone and removed with it.
        ui->topWiget->installEventFilter(this);
        ui->OptionWidget->installEventFilter(this);
        showFullScreen();
        m_bFullScreen = true;
        ui->m_btnFullScreen->setText(LanguageText("Tab.ExitFullScreen"));
        ui->OptionWidget->hide();
    } else {
        ui->topWiget->removeEventFilter(this);
        ui->OptionWidget->removeEventFilter(this);
        showNormal();
        m_bFullScreen = false;
        ui->m_btnFullScreen->setText(LanguageText("Tab.FullScreen"));
        // The side panel comes back only beside the live grid; the other pages hide it.
        if (m_displayWidget && m_curCenterPage == m_displayWidget)
            ui->OptionWidget->show();
    }
}

void CMainWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_bFullScreen)
        PageFrame::RevealAtEdge(event->pos(), width(), SidePanelOnRight(), ui->topWiget, ui->OptionWidget);
    CTranslationBase::mouseMoveEvent(event);
}

// Watches child widgets without taking their events away: each branch does its work and the event
// still goes on through the base class.
bool CMainWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The other half of mouseMoveEvent's work: what was shown at the edge goes away when the
    // pointer leaves it. Outside full screen both widgets stay.
    if (m_bFullScreen && type == QEvent::Leave && (watched == ui->topWiget || watched == ui->OptionWidget)) {
        static_cast<QWidget*>(watched)->hide();
    } else if (watched == ui->m_topWidget && type == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        // Keeps the system buttons one pixel from the right end of the band: with a band 1280 wide
        // and buttons 120 wide, x = 1280 - 120 - 1 = 1159.
        ui->sysButton->move(width - ui->sysButton->width() - 1, 0);
    } else if (watched == ui->statusBar && (type == QEvent::Move || type == QEvent::Resize)) {
        // A resize of the window makes the layout move or resize the status bar, which is the
        // signal to follow. In a window of 1280 x 800 a gauge of 180 x 25 goes to x = 1100, y =
        // 775.
        if (m_cpuGauge)
            m_cpuGauge->move(width() - m_cpuGauge->width(), height() - m_cpuGauge->height());
    } else if (watched == ui->TextLogoWidget && type == QEvent::MouseButtonPress) {
        // The x is relative to the logo: a press at 199 opens the box, one at 200 does not. Only
        // OEM type 0 has this box.
        if (static_cast<QMouseEvent*>(event)->x() < kAboutLogoWidth && RuntimeState::GetInstance()->GetOEMType() == 0)
            ShowAbout();
    }
    return CTranslationBase::eventFilter(watched, event);
}

void CMainWidget::on_Minibtn_clicked() {
    showMinimized();
}

// Maximises by setting the geometry; the window state stays normal. The old geometry is kept for
// the way back, so a call with true has to come from the normal size, or the large geometry would
// be stored as the normal one.
void CMainWidget::on_maxBtn_clicked(bool maximise) {
    if (maximise) {
        m_normalGeometry = geometry();
        setGeometry(AvailableGeometry());
    } else {
        setGeometry(m_normalGeometry);
    }
}

// Turns a maximising that came from the window system into the window's own kind. The flag is
// cleared, the button is flipped and on_maxBtn_clicked sets the geometry. With the button
// unchecked the window grows; with it checked the window returns to m_normalGeometry.
void CMainWidget::changeEvent(QEvent* event) {
    CTranslationBase::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMaximized))
        return;
    const bool minimised = windowState() & Qt::WindowMinimized;
    // Clearing the flag brings another WindowStateChange. That one ends at the test above, because
    // the window is no longer marked maximised.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    ui->maxBtn->setChecked(!ui->maxBtn->isChecked());
    // setChecked does not emit clicked, so the slot has to be called by hand.
    on_maxBtn_clicked(ui->maxBtn->isChecked());
    if (minimised)
        showNormal();
}

void CMainWidget::slot_ShowAllInfoDlg() {
    if (m_alarmNoticeWidget)
        m_alarmNoticeWidget->show();
}

// Does nothing while the main window is minimised, so an alarm does not bring up the pop-up on its
// own then.
void CMainWidget::slot_ShowAlarmvideoPane() {
    if (m_alarmVideoDlg && !isMinimized()) {
        m_alarmVideoDlg->show();
        // While the console is locked the pop-up opens beneath the lock, which stays usable.
        if (!LockDlg::KeepOnTop())
            m_alarmVideoDlg->raise();
    }
}

// Makes the map once and connects it in the same step, so a map made at any time hears the
// deletions and no connection is doubled. The caller gets a pointer that the window keeps.
CEMapDlg* CMainWidget::EnsureEMapDlg() {
    if (!m_emapDlg) {
        // Hidden at the window's size; it hears the deletions of devices and groups.
        m_emapDlg = new CEMapDlg(this);
        m_emapDlg->resize(size());
        m_emapDlg->hide();
        connect(this, &CMainWidget::sig_DelDevice, m_emapDlg, &CEMapDlg::slot_DelDevice);
        connect(this, &CMainWidget::sig_DelGroupOrg, m_emapDlg, &CEMapDlg::slot_DelGroupOrg);
    }
    return m_emapDlg;
}

void CMainWidget::slot_ShowEmap() {
    if (m_emapDlg) {
        m_emapDlg->show();
        // Comes after show, because the map just shown could otherwise lie over a lock that is up.
        LockDlg::KeepOnTop();
    }
}

void CMainWidget::slot_showTipMessage(QString text) {
    auto* notice = new CTipMessageWidget(this);
    notice->SetTipText(text);
    const QRect area = AvailableGeometry();
    // Places the notice's top left corner on the last pixel of the area. For 1920 x 1040 at 0,0
    // that is 1919,1039, as QRect::right() and bottom() are one less than the size.
    notice->move(area.right(), area.bottom());
    notice->show();
}

// A signal about another pane is ignored, so the panel keeps showing the pane the operator has
// chosen.
void CMainWidget::slot_freshRtMonitor(int pane) {
    if (m_monitorOption && pane == RuntimeState::GetInstance()->m_nActiveLiveWnd)
        m_monitorOption->SetActiveWnd(pane);
}

void CMainWidget::slot_setVoice(int volume) {
    if (m_displayWidget)
        m_displayWidget->SetVoiceValue(volume);
}

// The keys stand in page order, matching m_tabButtons. The buttons must be in the array before
// this runs.
void CMainWidget::translation() {
    static const char* const kTabs[PageCount] = {"Tab.Monitor",      "Tab.Playback", "Tab.UserManage",
                                                 "Tab.DeviceManage", "Tab.Business", "Tab.SystemManage"};
    for (int i = 0; i < PageCount; ++i)
        m_tabButtons[i]->setText(LanguageText(kTabs[i]));
    ui->m_btnFullScreen->setText(LanguageText("Tab.FullScreen"));
}

// The argument only selects this overload; its value is not used. The bold font given to the
// current tab here is the one SelectTab later hands from tab to tab.
void CMainWidget::translation(LanguageType) {
    if (!m_curTabBtn)
        return;
    QFont font = m_curTabBtn->font();
    font.setBold(true);
    m_curTabBtn->setFont(font);
}

// Must run once, after InitPages: a second run would double each connection and so each reaction.
// Qt calls directly connected slots in the order of their connect calls, so that order is part of
// the behaviour. The device models hear a change before the notice panel and the playback page do;
// the map, connected in InitPages, hears deletions even earlier.
void CMainWidget::ConnectPages() {
    // The device models follow the device and group changes; the widget kit's models find this
    // window through the link.
    MainWindowLink::SetWindow(this);
    CMyDeviceListModel* model = CMyDeviceListModel::GetInstance();
    connect(this, &CMainWidget::sig_AddDevice, model, &CMyDeviceListModel::slot_AddDevice);
    connect(this, &CMainWidget::sig_DelDevice, model, &CMyDeviceListModel::slot_DelDevice);
    connect(this, &CMainWidget::sig_UpdateDevice, model, &CMyDeviceListModel::slot_UpDateDevice);
    connect(this, &CMainWidget::sig_DelGroupOrg, model, &CMyDeviceListModel::slot_DelGroup);
    connect(this, &CMainWidget::sig_EditGroupOrg, model, &CMyDeviceListModel::slot_UpDateGroup);
    CUserDeviceModel* users = CUserDeviceModel::GetInstance();
    connect(this, &CMainWidget::sig_AddDevice, users, &CUserDeviceModel::slot_AddDevice);
    connect(this, &CMainWidget::sig_DelDevice, users, &CUserDeviceModel::slot_DelDevice);
    connect(this, &CMainWidget::sig_UpdateDevice, users, &CUserDeviceModel::slot_UpDateDevice);
    connect(this, &CMainWidget::sig_DelGroupOrg, users, &CUserDeviceModel::slot_DelGroup);
    connect(this, &CMainWidget::sig_EditGroupOrg, users, &CUserDeviceModel::slot_UpDateGroup);

    // The notice bar reads an alarm record before the notice panel gives it back to the pool.
    connect(this, &CMainWidget::sig_InsertAlarmInfo, m_alarmNoticeBar, &CAlarmNoticeBar::slot_InsertOneAlarmToTalbe);
    connect(this, &CMainWidget::sig_InsertOperateInfo, m_alarmNoticeBar,
            &CAlarmNoticeBar::slot_InsertOneOperatetoTalbe);
    connect(m_alarmNoticeBar, &CAlarmNoticeBar::sig_mousePress, this, &CMainWidget::slot_ShowAllInfoDlg);
    connect(this, &CMainWidget::sig_AddDevice, m_alarmNoticeWidget, &CAlarmNoticeWidget::slot_addDevice);
    connect(this, &CMainWidget::sig_DelDevice, m_alarmNoticeWidget, &CAlarmNoticeWidget::slot_delDevice);
    connect(this, &CMainWidget::sig_UpdateDevice, m_alarmNoticeWidget, &CAlarmNoticeWidget::slot_UpDateDevice);
    connect(this, &CMainWidget::sig_InsertAlarmInfo, m_alarmNoticeWidget,
            &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
    connect(this, &CMainWidget::sig_InsertOperateInfo, m_alarmNoticeWidget, &CAlarmNoticeWidget::slot_InsertOneSysInfo);

    if (m_displayWidget) {
        // Connected ahead of slot_freshRtMonitor, so the pane is reset before the monitor panel
        // follows it.
        connect(this, &CMainWidget::sig_resetWnd, m_displayWidget, &CDisplayWidget::slot_resetWnd);
        // The active pane's video closed: the monitor panel (PTZ) follows it, as when a pane is chosen.
        connect(this, &CMainWidget::sig_resetWnd, this, &CMainWidget::slot_freshRtMonitor);
        connect(this, &CMainWidget::sig_startReconnectTimer, m_displayWidget,
                &CDisplayWidget::slot_startReconnectTimer);
        connect(this, &CMainWidget::sig_SetWndBtnState, m_displayWidget, &CDisplayWidget::slot_SetWndBtnState);
        connect(this, &CMainWidget::sig_SetWndMessage, m_displayWidget, &CDisplayWidget::slot_SetMessage);
        connect(this, &CMainWidget::sig_SetWndNote, m_displayWidget, &CDisplayWidget::slot_SetNote);
        connect(this, &CMainWidget::sig_SetWndPictureGone, m_displayWidget, &CDisplayWidget::slot_SetPictureGone);
        connect(this, &CMainWidget::sig_SetWndTitle, m_displayWidget, &CDisplayWidget::slot_SetWindTitle);
        connect(this, &CMainWidget::sig_RefreshWndBtnStatus, m_displayWidget, &CDisplayWidget::refreshWndStatus);
        connect(this, &CMainWidget::sig_setActiceWnd, m_displayWidget, &CDisplayWidget::slot_setActiveWnd);
    }
    if (m_alarmVideoDlg) {
        connect(this, &CMainWidget::sig_resetAlarmWnd, m_alarmVideoDlg, &CAlarmVideoDlg::slot_resetWnd);
        // The message, note, picture and title signals go to the live grid as well as to this
        // pop-up, so a change to their arguments concerns both. Resets have a signal of their own
        // for each.
        connect(this, &CMainWidget::sig_SetWndMessage, m_alarmVideoDlg, &CAlarmVideoDlg::slot_SetMessage);
        connect(this, &CMainWidget::sig_SetWndNote, m_alarmVideoDlg, &CAlarmVideoDlg::slot_SetNote);
        connect(this, &CMainWidget::sig_SetWndPictureGone, m_alarmVideoDlg, &CAlarmVideoDlg::slot_SetPictureGone);
        connect(this, &CMainWidget::sig_SetWndTitle, m_alarmVideoDlg, &CAlarmVideoDlg::slot_SetWindTitle);
    }
    if (m_playbackDlg) {
        connect(this, &CMainWidget::sig_UpdateDevice, m_playbackDlg, &CPlayBackDlg::slot_UpDateDevice);
        connect(this, &CMainWidget::sig_insertDeviceToPlaybackDlg, m_playbackDlg, &CPlayBackDlg::slot_InsertDev);
        connect(this, &CMainWidget::sig_delGroupDevFromPlaybackDlg, m_playbackDlg, &CPlayBackDlg::slot_DelGroupDev);
    }
    new MainWindowDeviceOperations(this);
    if (m_monitorOption)
        connect(m_monitorOption, &CRTMonitorOption::sig_ShowAlarmVideoPane, this,
                &CMainWidget::slot_ShowAlarmvideoPane);
    connect(this, &CMainWidget::sig_showAlarmVideoDlg, this, &CMainWidget::slot_ShowAlarmvideoPane);
    connect(this, &CMainWidget::sig_freshRtMonitor, this, &CMainWidget::slot_freshRtMonitor);
    connect(this, &CMainWidget::sig_SetAudioVoice, this, &CMainWidget::slot_setVoice);
    connect(this, &CMainWidget::sig_ShowEmap, this, &CMainWidget::slot_ShowEmap);
    ConnectRecorders();
}

// The close button's way in: no restart, and the operator is asked first.
void CMainWidget::on_closeBtn_clicked() {
    on_closeBtn_clicked(false, true);
}

void CMainWidget::on_closeBtn_clicked(bool restart) {
    on_closeBtn_clicked(restart, true);
}

// m_shutdownStage is 0 before a shutdown, 1 while QuitBackupProcess is waited for and 2 from
// FinishShutdown on. If the backup program ends during the wait, the nested call finds 1 and
// finishes; the outer call then finds 2 and returns. Up to StopLocalRecordings the operator can
// still answer no and go on working with nothing stopped.
void CMainWidget::on_closeBtn_clicked(bool restart, bool ask) {
    // The backup program's controller calls again when the program ends inside the quit wait:
    // that call completes the shutdown, and the first one, back from the wait, does nothing more.
    if (m_shutdownStage == 2)
        return;
    if (m_shutdownStage == 1) {
        FinishShutdown(restart);
        return;
    }
    if (ask) {
        TipsDlg tip;
        if (tip.ShowTip(StopQuestion("Tip.Are you sure to Shutdown?"), LanguageText("System.Prompt"), false, 0) != 1)
            return;
    }
    // Device changes the saver could not write are lost at the end: the operator may stay and mend.
    DataCenter* store = DataCenter::GetInstance();
    // Tried before anything is stopped, so that an operator who chooses to stay finds everything
    // still running.
    const bool saved = store->SaveDeviceChanges();
    // When the end comes through EndOnSignal no question is put, since no one may be there to
    // answer it: the loss is logged and the shutdown goes on.
    if (!saved && m_endingOnSignal) {
        qWarning().noquote() << "device changes could not be written to" << store->DeviceFilePath()
                             << "and are lost at the end";
    } else if (!saved) {
        TipsDlg tip;
        const QString text =
            LanguageText(
                "System.Device changes could not be written to %1 and are lost when the program ends. End anyway?")
                .arg(QDir::toNativeSeparators(store->DeviceFilePath()));
        if (tip.ShowTip(text, LanguageText("System.Prompt"), false, 0) != 1)
            return;
    }
    qDebug() << "Main window closing, restart:" << restart;
    RuntimeState* state = RuntimeState::GetInstance();
    state->m_bRestartWanted = restart ? 1 : 0;
    // Placed after both questions, so that a no leaves the recordings running.
    StopLocalRecordings();
    // A running backup program is asked to quit first; when it ends on its own instead, its
    // controller sees the shutdown flag and completes the shutdown through this path.
    if (state->m_nBackupState != 0) {
        // Flag and stage are set before the quit call, because the controller can call back from
        // inside it and both are read then.
        state->m_bShutdownPending = 1;
        m_shutdownStage = 1;
        const bool quit = BackupController()->QuitBackupProcess();
        if (m_shutdownStage == 2)
            return;
        // The wait is over and no nested call finished the work, so the stage goes back to 0. Left
        // at 1, the next click on close would skip the questions.
        m_shutdownStage = 0;
        // A backup program that did not quit keeps the window open, except when the end came
        // through EndOnSignal.
        if (!quit && !m_endingOnSignal)
            return;
    }
    FinishShutdown(restart);
}

// The flag goes up first, because on_closeBtn_clicked reads it for the failed save and for the
// backup program. The false for ask skips only the first question.
void CMainWidget::EndOnSignal() {
    m_endingOnSignal = true;
    on_closeBtn_clicked(false, false);
}

void CMainWidget::FinishShutdown(bool restart) {
    // Set before the windows close, so that a close request arriving meanwhile returns at once.
    m_shutdownStage = 2;
    qDebug() << "Main window: closing every window";
    QApplication::closeAllWindows();
    if (restart)
        QCoreApplication::exit(kRestartExitCode);
}

// Saves the device file and closes the other visible top-level windows, so that none outlives the
// main one. The window leaves itself out, or it would close itself from within its own close
// event.
void CMainWidget::closeEvent(QCloseEvent* event) {
    DataCenter::GetInstance()->SaveDeviceFile();
    event->accept();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}

// Goes from the sources of work to what they use. The gauge, playback, scheme, router and poll
// thread stop first; then the window is cut off from the bus; then the widgets that hold data of
// the facades go, then the facades and models, and the data store last. A new singleton belongs
// before everything it still uses while being released.
void CMainWidget::CloseAllWork() {
    qDebug() << "Main window: stopping the workers";
    // Each step names itself, so a log shows how far a shutdown came.
    const auto releasing = [](const char* what) { qDebug().noquote() << "Main window: releasing" << what; };
    if (m_cpuGauge) {
        releasing("the processor-load gauge");
        m_cpuGauge->StopGetInfo();
    }
    releasing("the playback windows");
    CPlaybackHandle::GetInstance()->StopAllWindows();
    if (m_alarmVideoDlg) {
        releasing("the alarm video stay timer");
        m_alarmVideoDlg->EndStayTimer();
    }
    RuntimeState* state = RuntimeState::GetInstance();
    // The scheme has to be stopped while its command handler, released just below, still exists.
    if (state->m_nMonitorProjectRunning == 1) {
        releasing("the monitor task");
        StopMonitorScheme();
    }
    releasing("the scheme command handler");
    CProjectCommandHandler::ReleaseInstance();
    releasing("the router");
    state->ReleaseLogicMdl();
    releasing("the poll thread");
    StopPollThread();
    // Alarms reach the alarm handle through the poll thread: it goes once nothing can post to it.
    releasing("the alarm handle");
    CAlarmHandle::ReleaseInstance();
    // No answer comes any more: a remote-configuration wait ends now.
    if (CSubRemoteCfg* remote = m_remoteCfg.load())
        remote->BusStopped();
    // Nothing reaches the window from here on: what was handed over and not yet run is dropped.
    MainWindowHost::Install(nullptr);
    // Only after the host pointer is withdrawn, so that nothing new can be handed to an object
    // that is gone.
    delete m_handOver;
    m_handOver = nullptr;
    // The device tree gives its items back to the data store while the store is there.
    delete m_monitorOption;
    m_monitorOption = nullptr;
    // The current side widget was the panel just deleted, so this pointer would be left dangling.
    m_curSideWidget = nullptr;
    // The playback page lets go of the playback facade before the facade goes.
    delete m_playbackDlg;
    m_playbackDlg = nullptr;
    releasing("the playback handle");
    CPlaybackHandle::ReleaseInstance();
    releasing("the live view handle");
    LiveViewHandle::ReleaseInstance();
    releasing("the decode channels");
    DecodeChannelManager::ReleaseInstance();
    releasing("the configuration handle");
    CConfigureHandle::ReleaseInstance();
    releasing("the run-time state");
    // The local pointer state is dead from here on, so steps that need the run-time state belong
    // above this line.
    RuntimeState::ReleaseInstance();
    MainWindowLink::SetWindow(nullptr);
    releasing("the device list model");
    CMyDeviceListModel::ReleaseInstance();
    releasing("the user device model");
    CUserDeviceModel::ReleaseInstance();
    releasing("the record storage");
    RecordStorageManager::ReleaseInstance();
    releasing("the SDK registry");
    // InitLogic loads the libraries before it makes the decode channels; here the order is turned
    // round, and the channels have gone before the registry lets go.
    SdkRegistry::GetInstance()->Release();
    releasing("the data store");
    DataCenter::ReleaseInstance();
}

// Child widgets that CloseAllWork did not delete, such as the map and the notice panel, are
// destroyed by the base class after this body. The singletons are gone by then, so the destructors
// of those widgets must not need them.
CMainWidget::~CMainWidget() {
    // Runs first, while the live view handle and the record storage still exist.
    StopLocalRecordings();
    CloseAllWork();
    delete m_recordStopThread;
    // Cleared last, so that code running during CloseAllWork can still reach the window, and only
    // if the pointer still means this window.
    if (g_pMainWidget == this)
        g_pMainWidget = nullptr;
}

// The libraries are loaded before the decode channels are made, and the factory is installed
// before GetLogicMdl first asks for a router on which to set the callback.
void CMainWidget::InitLogic() {
    SdkRegistry::GetInstance()->LoadAll();
    DecodeChannelManager::GetInstance()->CreateChannels(DecodeChannelManager::kChannels);
    // The user value only has to be non-null: the callback reaches the queue, not this window.
    CLogicMdl::InstallFactory();
    RuntimeState::GetInstance()->GetLogicMdl()->SetUiCallback(UiEventCallback, this);
    qDebug() << "Main window: bus callback registered";
}

// --- the backup program ---

void CMainWidget::slot_SendBackUpProgress(int command) {
    // Made on first use, even for a command number that matches no case below. Unlike
    // StartBackupProgram and its neighbours, this slot passes commands on without looking at
    // m_nBackupState.
    IBackupController* backup = BackupController();
    switch (command) {
    case 0:
    case 2:
        backup->StartBackupProcess(true);
        break;
    case 1:
        backup->SendPauseCommand();
        break;
    case 3:
        backup->QuitBackupProcess();
        break;
    case 4:
        backup->SendRestartCommand();
        break;
    default:
        break;
    }
}

// The window owns the controller through a smart pointer, and callers only borrow the raw one, so
// they must not delete it.
IBackupController* CMainWidget::BackupController() {
    if (!m_backupController)
        m_backupController = IBackupController::Create(this);
    return m_backupController.get();
}

// Starts only from state 0, so a second request does not start the program twice. The signal goes
// out either way, which lets the listeners refresh even when nothing was started.
void CMainWidget::StartBackupProgram(bool timeRecord) {
    if (RuntimeState::GetInstance()->m_nBackupState == 0)
        BackupController()->StartBackupProcess(timeRecord);
    emit sig_BackStatusChange();
}

// Only state 2 can be paused. In any other state no command is sent, but the signal still is.
void CMainWidget::PauseBackupRecording() {
    if (RuntimeState::GetInstance()->m_nBackupState == 2)
        BackupController()->SendPauseCommand();
    emit sig_BackStatusChange();
}

void CMainWidget::ResumeBackupRecording() {
    const int state = RuntimeState::GetInstance()->m_nBackupState;
    // The counterpart of the pause: state 0 has no program to resume and state 2 needs no
    // resuming, so state 1, for example, sends the command while 0 and 2 send only the signal.
    if (state != 0 && state != 2)
        BackupController()->SendStartCommand();
    emit sig_BackStatusChange();
}

void CMainWidget::BackStatusChange() {
    emit sig_BackStatusChange();
}
