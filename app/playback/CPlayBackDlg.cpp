/*
 * Assembles the playback page and routes signals between its parts: the tool box with two search
 * panels, the result window, the grid of panes and the download list. The display area shows the
 * grid or the download list, and m_pDisplayContent remembers which. The active pane's number and
 * the pane records live in RuntimeState; the records are read under its play window lock and
 * copied out before widgets or the facade are called. Construction follows a fixed order: form,
 * children, tabs, pane binding, facade, then the connections, each step using what the earlier
 * ones made.
 */
#include "CPlayBackDlg.h"

#include "AppPaths.h"
#include "CDevRecordSearchWidget.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CLocalRecordSearchWidget.h"
#include "CMyToolBox.h"
#include "CPictureButton.h"
#include "CPlayBackDlgForm.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CTopMoveWiget.h"
#include "CVideoPane.h"
#include "PageFrame.h"
#include "PaneRecordBinding.h"
#include "PlaybackMetaTypes.h"
#include "PlaybackStore.h"
#include "RuntimeState.h"
#include "ThreadHandOver.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The live page, or null before construction and after destruction. Being atomic, it can be read
// from another thread without a torn pointer, but reading it does not keep the page alive.
std::atomic<CPlayBackDlg*> g_page{nullptr};

constexpr int kFullScreenTabPosition = 6;

// A function-local static is built on first use, so it doesn't depend on the initialization order
// of other globals.
const QString& OemStyle() {
    static const QString file = QStringLiteral("OEMStyle.conf");
    return file;
}

} // namespace

// Callers have to expect null when no page exists.
CPlayBackDlg* CPlayBackDlg::Instance() {
    return g_page.load();
}

// A null facade or store means the program's shared one. The parent doubles as the main window,
// whose geometry and full-screen slot the page uses later, and it may be null.
CPlayBackDlg::CPlayBackDlg(QWidget* parent, CPlaybackHandle* facade, PlaybackStore* store)
    : QDialog(parent), m_pMainWidget(parent), ui(new CPlayBackDlgForm),
      m_facade(facade ? facade : CPlaybackHandle::GetInstance()),
      m_store(store ? store : PlaybackStore::GetInstance()) {
    // Answers cross from the bus thread through a hand-over that the thread sanitizer follows.
    m_handOver = new ThreadHandOver();
    m_handOver->setParent(this);
    m_clipWatch = new QTimer(this);
    // Sets the pace for EndFailedClips without starting the timer.
    m_clipWatch->setInterval(1000);
    connect(m_clipWatch, &QTimer::timeout, this, &CPlayBackDlg::EndFailedClips);
    ClearTimeline();
    // 1.
    g_page = this;
    m_bFullScreen = false;
    // Creates the widgets behind ui, so nothing above this line may use them.
    ui->SetupUi(this);
    // 2-3.
    PageFrame::ApplySystemButtons(ui->sysButton, ui->m_sysbtnLayout, ui->Minibtn, ui->maxBtn, ui->closeBtn);
    LayoutSidePanel();
    // 4.
    m_normalRect = m_pMainWidget ? m_pMainWidget->geometry() : geometry();
    // Qt::Window makes the dialog a top-level window despite its parent. Changing the flags hides
    // a widget, so this belongs before the first show.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // 5-8.
    ApplySkin();
    BuildChildren();
    // 9-10.
    BuildTabs();
    PageFrame::ApplyTabRights(ui->tabpage_PersonnelManage, ui->tabpage_PlayBack, ui->tabpage_DevManage,
                              ui->tabpage_BusinessManage);
    // 11-12.
    BindPaneRecords(m_pVideoPane, kPanes, &RuntimeState::BindPlaybackWnd);
    // The facade learns of the page after the grid exists and its pane records are bound.
    m_facade->SetPage(this);
    // 13.
    RegisterPlaybackMetaTypes();
    // A queued signal can carry an argument only if its type is registered with Qt, so this
    // precedes Connect.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    Connect();
}

CPlayBackDlg::~CPlayBackDlg() {
    // Withdraws the page only if the facade still points to this one, so a page set later stays in
    // place.
    if (m_facade->Page() == this)
        m_facade->SetPage(nullptr);
    // A failed compare_exchange overwrites its expected value, hence the local copy of this.
    // g_page is cleared only if it still holds this page.
    CPlayBackDlg* self = this;
    g_page.compare_exchange_strong(self, nullptr);
    // The group was made without a parent and ui is deleted by hand, so neither goes with the
    // dialog's children.
    delete m_tabGroup;
    delete ui;
}

// ---- construction ----

void CPlayBackDlg::LayoutSidePanel() {
    RuntimeState* state = RuntimeState::GetInstance();
    ui->left->setFixedWidth(state->m_playbackSideWidth);
    const int32_t* margins = state->m_playbackSideMargins; // left, top, right, bottom
    ui->leftLayout->setContentsMargins(margins[0], margins[1], margins[2], margins[3]);
    int left = 0, top = 0, right = 0, bottom = 0, spacing = 0;
    state->GetMainMargins(&left, &top, &right, &bottom);
    state->GetMainSpacing(&spacing);
    ui->m_gridLayout->setContentsMargins(left, top, right, bottom);
    // With the panel on the left the grid from SetupUi is already right, and only the spacing
    // remains to be set.
    if (!SidePanelOnRight()) {
        if (state->GetOEMType() == 2)
            ui->TextLogoWidget->setMinimumSize(465, 40);
        ui->m_gridLayout->setSpacing(spacing);
        return;
    }
    // Both widgets leave the grid before being added again with their columns swapped: the side
    // panel goes to column 1 and the display area to column 0 of row 1.
    ui->m_gridLayout->removeWidget(ui->left);
    ui->m_gridLayout->removeWidget(ui->m_disPlayWidget);
    ui->m_gridLayout->addWidget(ui->left, 1, 1);
    ui->m_gridLayout->addWidget(ui->m_disPlayWidget, 1, 0);
    ui->m_gridLayout->setHorizontalSpacing(spacing);
    if (state->GetOEMType() == 1) {
        // The tab is removed first, so the insert position counts the layout without it.
        ui->horizontalLayout_3->removeWidget(ui->tabpage_fullScreen);
        ui->horizontalLayout_3->insertWidget(kFullScreenTabPosition, ui->tabpage_fullScreen);
    }
}

void CPlayBackDlg::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    const QString background = state->GetStyleValue(QStringLiteral("MultiView/MAIN_BKGround"), OemStyle());
    // The picture's height sets the height of both top widgets, so another logo changes the title
    // bar too. A picture that can't be loaded has height 0.
    const QString logoPath = AppPaths::ProgramFolder() + QStringLiteral("/../Resources/NVRLogoText.png");
    const int logoHeight = QPixmap(logoPath).height();
    ui->TextLogoWidget->setFixedHeight(logoHeight);
    ui->m_topWidget->setFixedHeight(logoHeight);
    ui->TextLogoWidget->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(logoPath));
    ui->m_topWidget->setStyleSheet(
        QStringLiteral("QWidget#m_topWidget{background-image:url(%1);}")
            .arg(state->GetIconPath(QStringLiteral("titleBack"), QStringLiteral("MainWnd"))));
    // The filter on m_topWidget lets eventFilter keep the system buttons at the right edge when
    // the bar is resized.
    ui->m_topWidget->installEventFilter(this);
    ui->TextLogoWidget->installEventFilter(this);
    const struct {
        QToolButton* tab;
        const char* key;
    } tabs[] = {{ui->tabpage_Monitor, "Playback.Monitor"},
                {ui->tabpage_PlayBack, "Playback.Playback"},
                {ui->tabpage_PersonnelManage, "Playback.UserManage"},
                {ui->tabpage_DevManage, "Playback.DeviceManage"},
                {ui->tabpage_BusinessManage, "Playback.Business"},
                {ui->tabpage_SystemManage, "Playback.SystemManage"},
                {ui->tabpage_fullScreen, "Tab.FullScreen"}};
    for (const auto& t : tabs)
        t.tab->setText(LanguageText(t.key));
    // The #left selector keeps the background on the panel itself; without it the child widgets
    // would inherit the rule.
    ui->left->setStyleSheet(QStringLiteral("QWidget#left{%1}").arg(background));
    ui->topWiget->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget"), OemStyle()));
    ui->tabWidget_3->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget"), OemStyle()));
    ui->statusBar->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar"), OemStyle()));
    ui->m_disPlayWidget->setStyleSheet(
        QStringLiteral("QWidget#m_disPlayWidget{%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), OemStyle())));
}

void CPlayBackDlg::BuildChildren() {
    // 6. The tool box with the two search panels and the download-list entry; the result window.
    m_pToolBox = new CMyToolBox(this);
    m_pToolBox->setObjectName(QStringLiteral("m_pToolBox"));
    ui->leftLayout->addWidget(m_pToolBox);
    m_pSearchResult = new CSearchResultFrame(this);
    // Stays hidden until a search panel emits sig_showSearchResult.
    m_pSearchResult->hide();
    m_pDevRecord = new CDevRecordSearchWidget(this, m_facade, m_store);
    m_pDevRecord->hide();
    connect(this, &CPlayBackDlg::sig_ShowwndNo, m_pDevRecord, &CDevRecordSearchWidget::slot_ShowWndNo);
    m_pDevRecord->show();
    m_pToolBox->AddItem(LanguageText("Playback.Device record"), m_pDevRecord, 1);
    m_pLocalRecord = new CLocalRecordSearchWidget(this, m_facade);
    m_pToolBox->AddItem(LanguageText("Playback.Local record"), m_pLocalRecord, 1);
    // An empty widget that serves as a switch: slot_switPage treats an entry that is neither
    // search panel as the download list and shows the list in the display area.
    auto* downloadEntry = new QWidget(this);
    downloadEntry->setObjectName(QStringLiteral("m_downloadEntry"));
    m_pToolBox->AddItem(LanguageText("Playback.Download list"), downloadEntry, 1);
    // Chosen before Connect runs, so slot_switPage isn't called for it; the grid is put into the
    // display area by hand below.
    m_pToolBox->setCurrentItem(0);
    // 7. The grid of nine panes.
    m_pVideoPane = new CVideoPane(this, WND_TYPE_PLAYBACK, kPanes);
    m_pVideoPane->setObjectName(QStringLiteral("playbackGrid"));
    ShowPanes(kPanes);
    ui->verticalLayout->addWidget(m_pVideoPane);
    // Must be set before the first slot_switPage, which hides and removes whatever this points to.
    m_pDisplayContent = m_pVideoPane;
    // 8.
    m_pDownloadList = new CDownloadList(this, m_facade);
    // The list joins the layout only when slot_switPage puts it there.
    m_pDownloadList->hide();
}

void CPlayBackDlg::BuildTabs() {
    // The ids are what slot_btnClicked receives and sig_changeMainPage passes on, with 1 for this
    // page. The full-screen button is left out, because an exclusive group would uncheck the
    // page's tab when it is pressed.
    m_tabGroup = new QButtonGroup;
    m_tabGroup->addButton(ui->tabpage_Monitor, 0);
    m_tabGroup->addButton(ui->tabpage_PlayBack, 1);
    m_tabGroup->addButton(ui->tabpage_PersonnelManage, 2);
    m_tabGroup->addButton(ui->tabpage_DevManage, 3);
    m_tabGroup->addButton(ui->tabpage_BusinessManage, 4);
    m_tabGroup->addButton(ui->tabpage_SystemManage, 5);
    m_tabGroup->setExclusive(true);
    ui->tabpage_PlayBack->setCheckable(true);
    ui->tabpage_PlayBack->setChecked(true);
}

// Runs last in the constructor, as it needs the children, the tab group and the registered types.
// Most connections use Qt's automatic mode: direct on the same thread, queued across threads.
void CPlayBackDlg::Connect() {
    // The page's own signals reach its widgets on the GUI thread, queued when emitted elsewhere.
    connect(this, &CPlayBackDlg::sig_wndPose, this, &CPlayBackDlg::slot_SetWndPose);
    connect(this, &CPlayBackDlg::sig_Messagebox, this, &CPlayBackDlg::slot_Messagebox);
    // A search result shares its array with its owner: it is only ever handed over directly, on the
    // GUI thread, and the result window copies it on receipt.
    connect(this, &CPlayBackDlg::sig_ShowDevRecords, m_pSearchResult, &CSearchResultFrame::slot_InsertRecords,
            Qt::DirectConnection);
    connect(this, &CPlayBackDlg::sig_ResetWndBtnStatus, this, &CPlayBackDlg::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetSpeedInfo, this, &CPlayBackDlg::slot_SetSpeedInfo);
    connect(this, &CPlayBackDlg::sig_SetWndBtnStatus, this, &CPlayBackDlg::slot_SetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetWndMessage, this, &CPlayBackDlg::slot_SetWndMessage);
    connect(this, &CPlayBackDlg::sig_FlushDownLoadStatus, this, &CPlayBackDlg::slot_FlushDownLoadStatus);
    connect(this, &CPlayBackDlg::sig_ClearSearchResult, m_pSearchResult, &CSearchResultFrame::slot_ClearResult);

    connect(m_pToolBox, qOverload<QWidget*>(&CMyToolBox::currentItemChanged), this, &CPlayBackDlg::slot_switPage);
    connect(m_pVideoPane, &CVideoPane::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_tabGroup, &QButtonGroup::idClicked, this, &CPlayBackDlg::slot_btnClicked);
    // The active pane can change from the grid or from the facade, and both end in the same slot.
    connect(m_facade, &CPlaybackHandle::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(ui->tabpage_fullScreen, &QToolButton::clicked, this, &CPlayBackDlg::slot_fullScreen);
    connect(m_pVideoPane, &CVideoPane::sig_SliderMoved, this, &CPlayBackDlg::slot_SliderMoved);
    connect(m_pVideoPane, &CVideoPane::sig_VoiceChanged, this, &CPlayBackDlg::slot_VoiceChange);
    connect(m_pVideoPane, &CVideoPane::sig_OnWndBtnClick, this, &CPlayBackDlg::slot_BtnClicked);
    // The lambda drops the signal's int, as the slot takes no argument.
    connect(m_pVideoPane, &CVideoPane::sig_TimerSliderdbClicked, this, [this](int) { slot_StartTimePlayback(); });
    connect(m_pVideoPane, &CVideoPane::sig_TimerSliderReleased, this, &CPlayBackDlg::slot_SeekTimePlayback);
    connect(m_pSearchResult, &CSearchResultFrame::sig_startfilePlayback, this, &CPlayBackDlg::slot_StartFilePlayback);
    connect(m_pSearchResult, &CSearchResultFrame::sig_ShowDevQueryResult, m_pDevRecord,
            &CDevRecordSearchWidget::slot_ShowLastQueryResult);
    // Forwards one signal to another, so both panels and the page itself clear the result window
    // through sig_ClearSearchResult.
    connect(m_pLocalRecord, &CLocalRecordSearchWidget::sig_ClearResult, this, &CPlayBackDlg::sig_ClearSearchResult);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_ClearResult, this, &CPlayBackDlg::sig_ClearSearchResult);
    connect(m_pLocalRecord, &CLocalRecordSearchWidget::sig_setWndPose, this, &CPlayBackDlg::slot_SetWndPose);
    // Direct for the same reason as above: the panel frees the record array as soon as its search
    // slot is done.
    connect(m_pLocalRecord, &CLocalRecordSearchWidget::sig_InsertRecords, m_pSearchResult,
            &CSearchResultFrame::slot_InsertRecords, Qt::DirectConnection);
    const auto setEntry = qOverload<int>(&CMyToolBox::setCurrentItem);
    connect(m_pDevRecord, qOverload<int>(&CDevRecordSearchWidget::sig_PlayeMode), m_pToolBox, setEntry);
    connect(m_pLocalRecord, qOverload<int>(&CLocalRecordSearchWidget::sig_PlayeMode), m_pToolBox, setEntry);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_Searched, m_pSearchResult, &CSearchResultFrame::slot_onSearched);
    connect(m_pLocalRecord, &CLocalRecordSearchWidget::sig_Searched, m_pSearchResult,
            &CSearchResultFrame::slot_onSearched);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_MultiChecked, m_pSearchResult,
            &CSearchResultFrame::slot_onMultiChecked);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_chanelListChange, m_pSearchResult,
            &CSearchResultFrame::slot_chanelListChange);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_chanelListChange, this, &CPlayBackDlg::slot_chanelListChange);
    connect(m_pDevRecord, &CDevRecordSearchWidget::sig_showSearchResult, this, &CPlayBackDlg::slot_ShowSearchResult);
    connect(m_pLocalRecord, &CLocalRecordSearchWidget::sig_showSearchResult, this,
            &CPlayBackDlg::slot_ShowSearchResult);
}

// ---- the page beside the main window ----

void CPlayBackDlg::ShowOnGeometry(const QRect& geometry, bool fullScreen) {
    // The geometry is set before show, so the page appears in place. SetFullScreen(false) then
    // replaces it with the main window's geometry if there is one.
    setGeometry(geometry);
    show();
    SetFullScreen(fullScreen);
    // Going to full screen does not itself show the top bar, and an earlier Leave event may have
    // hidden it.
    ui->topWiget->setVisible(true);
}

// setChecked does not raise clicked, so on_maxBtn_clicked isn't run and the geometry stays as it
// is; the button's picture is set to match.
void CPlayBackDlg::SetMaxButtonChecked(bool checked) {
    ui->maxBtn->setChecked(checked);
    ui->maxBtn->ShowState(checked ? CPictureButton::CheckNormal : CPictureButton::Normal);
}

bool CPlayBackDlg::MaxButtonChecked() const {
    return ui->maxBtn->isChecked();
}

// The page's own tab does nothing. Any other tab stops playback, hides the page and its result
// window, and passes the id on to whoever changes pages.
void CPlayBackDlg::slot_btnClicked(int id) {
    if (id == 1)
        return;
    m_facade->StopAllWindows();
    hide();
    m_pSearchResult->hide();
    emit sig_changeMainPage(id);
    // The exclusive group moved the check to the clicked tab; it is put back so the page shows its
    // own tab when it returns.
    ui->tabpage_PlayBack->setChecked(true);
}

void CPlayBackDlg::on_Minibtn_clicked() {
    showMinimized();
}

void CPlayBackDlg::on_maxBtn_clicked(bool checked) {
    if (checked) {
        // Saved before the window is enlarged, so that unchecking the button can restore it. The
        // available geometry leaves out the taskbar.
        m_normalRect = geometry();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        setGeometry(m_normalRect);
    }
}

void CPlayBackDlg::on_closeBtn_clicked() {
    m_facade->StopAllWindows();
    hide();
}

// QDialog calls reject on Escape, so the key also stops playback instead of just hiding the page.
void CPlayBackDlg::reject() {
    on_closeBtn_clicked();
}

bool CPlayBackDlg::SidePanelOnRight() const {
    return RuntimeState::GetInstance()->m_leftRight != 0;
}

void CPlayBackDlg::SetFullScreen(bool on) {
    // With tracking on, move events arrive without a pressed button, which mouseMoveEvent needs to
    // notice the pointer at a screen edge.
    for (QWidget* widget : {static_cast<QWidget*>(this), ui->m_disPlayWidget, static_cast<QWidget*>(m_pVideoPane),
                            static_cast<QWidget*>(m_pDownloadList)})
        widget->setMouseTracking(on);
    ui->tabpage_fullScreen->setChecked(on);
    QWidget* const watched[] = {ui->m_disPlayWidget, ui->topWiget, ui->left, m_pDownloadList};
    if (on) {
        // These filters exist in full screen only and let eventFilter hide the top bar or the side
        // panel when the pointer leaves it.
        for (QWidget* widget : watched)
            widget->installEventFilter(this);
        showFullScreen();
        m_bFullScreen = true;
        ui->tabpage_fullScreen->setText(LanguageText("Tab.ExitFullScreen"));
        ui->left->hide();
    } else {
        // Without this the bars would go on disappearing in the normal window whenever the pointer
        // left them. The filters from ApplySkin are on other widgets and stay.
        for (QWidget* widget : watched)
            widget->removeEventFilter(this);
        showNormal();
        // Must follow showNormal, which restores the page's own earlier geometry; the page is then
        // laid exactly over the main window.
        if (m_pMainWidget)
            setGeometry(m_pMainWidget->geometry());
        m_bFullScreen = false;
        ui->tabpage_fullScreen->setText(LanguageText("Tab.FullScreen"));
        // Both may be hidden at this point, the panel by full screen itself and the top bar by a
        // Leave event.
        ui->left->show();
        ui->topWiget->show();
    }
}

void CPlayBackDlg::slot_fullScreen(bool on) {
    // Called by slot name and directly, so the main window has switched before SetFullScreen runs;
    // on leaving full screen the page then copies the geometry the main window has by then.
    if (m_pMainWidget)
        QMetaObject::invokeMethod(m_pMainWidget, "on_m_btnFullScreen_clicked", Qt::DirectConnection, Q_ARG(bool, on));
    SetFullScreen(on);
}

bool CPlayBackDlg::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the buttons one pixel from the right edge: a bar 800 wide and buttons 90 wide give x =
    // 709.
    if (watched == ui->m_topWidget && event->type() == QEvent::Resize)
        ui->sysButton->move(ui->m_topWidget->width() - ui->sysButton->width() - 1, 0);
    // The event is hidden from nobody: it still goes on to QDialog after the bar is hidden.
    if (event->type() == QEvent::Leave && (watched == ui->topWiget || watched == ui->left))
        static_cast<QWidget*>(watched)->hide();
    return QDialog::eventFilter(watched, event);
}

void CPlayBackDlg::mouseMoveEvent(QMouseEvent* event) {
    // Outside full screen both bars are in view, so there is nothing to reveal.
    if (m_bFullScreen)
        PageFrame::RevealAtEdge(event->pos(), width(), SidePanelOnRight(), ui->topWiget, ui->left);
    QDialog::mouseMoveEvent(event);
}

// ---- display area and active pane ----

void CPlayBackDlg::slot_switPage(QWidget* entry) {
    // The old content leaves the layout before the new one enters, so the display area never holds
    // two. Both search panels share the video grid.
    m_pDisplayContent->hide();
    ui->verticalLayout->removeWidget(m_pDisplayContent);
    if (entry == m_pDevRecord || entry == m_pLocalRecord) {
        ui->verticalLayout->addWidget(m_pVideoPane);
        m_pVideoPane->show();
        m_pDisplayContent = m_pVideoPane;
        // Changing between the device and the local panel changes the view of an idle pane, so it
        // is worked out again.
        UpdateViewType();
    } else {
        ui->verticalLayout->addWidget(m_pDownloadList);
        m_pDownloadList->show();
        m_pDisplayContent = m_pDownloadList;
    }
}

void CPlayBackDlg::SetPaneButtonState(int pane, Btn_type_EX button, int state) {
    // Pane numbers run from 0 to kPanes - 1; others, such as -1 for no pane, are ignored.
    if (pane < 0 || pane >= kPanes)
        return;
    m_pVideoPane->SetWndBtnState(pane, button, state);
}

void CPlayBackDlg::slot_onActiveWnd(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    // Stores the new pane and fetches the old one in a single step; the old number is needed below
    // to silence it.
    const int previous = state->m_nActivePlaybackWnd.exchange(pane);
    struct {
        bool exists = false;
        int mode = 0;
        int playState = 0;
        int session = 0;
        bool sound = false;
        bool recording = false;
        bool audio = false;
        bool hasDay = false;
    } view;
    std::vector<uint32_t> day;
    {
        // Everything needed is copied into view and day while the lock is held. The facade and
        // widget calls come after it is released, so they don't run under it.
        auto lock = state->LockPlayWnds();
        if (const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane)) {
            view.exists = true;
            view.mode = info->m_nMode;
            view.playState = info->m_nPlayStatus;
            view.session = info->m_nSessionId;
            view.sound = info->m_bSoundOn != 0;
            view.recording = info->m_bRecording != 0;
            view.audio = info->m_bAudioChannel != 0;
            // Only a pane in mode 2 with a timeline has a day to show. The entries are copied
            // because the record's own array may change once the lock is gone.
            if (info->m_nMode == 2 && info->DayTimeline()) {
                view.hasDay = true;
                day.assign(info->DayTimeline(), info->DayTimeline() + CPlayWndInfo::kTimelineEntries);
            }
        }
    }
    // Mode 0 is an idle pane, which is silenced and given its empty look. A pane without a record
    // skips both branches and just gets the view update.
    if (view.exists && view.mode == 0) {
        m_facade->SetSound(pane, false);
        ResetPaneLook(pane);
    } else if (view.exists) {
        // While a talk is going on, the sound of the panes is left alone.
        if (state->m_nTalkingDevice.load() == 0) {
            // The old pane is silenced before the new one sounds. If the same pane is activated
            // again it goes off and on, which works because view.sound was read beforehand.
            m_facade->SetSound(previous, false);
            if (view.sound) {
                m_facade->SetSound(pane, true);
                const int level = m_facade->GetVolume(pane);
                SetPaneButtonState(pane, BTN_AUDIO, 1);
                m_pVideoPane->SetVoiceValue(pane, level);
            }
        }
        if (view.hasDay)
            m_pVideoPane->SetTimerPeriod(day.data());
        SetPaneButtonState(pane, BTN_PLAY, view.playState != 1 ? 1 : 0);
        SetPaneButtonState(pane, BTN_RECORD, view.recording ? 1 : 0);
        m_pVideoPane->SetToolBtnEnable(true, view.audio);
        Series_Play_Info_t selection;
        // Overrides the record button state set above, so it has to come after it. The selection
        // is a copy from the store, looked up by the pane's session.
        if (m_store->GetFilePlaybackCopy(view.session, &selection) &&
            (selection.nReserved2 == 4 || selection.nReserved2 == 9))
            SetPaneButtonState(pane, BTN_RECORD, -1);
    }
    UpdateViewType();
}

// Mode 2 shows the timer or the file view depending on its time playback flag, mode 3 shows the
// file view, and mode 0 shows the file view only while the local panel is open. That last case
// alone sets the query source to 1. A pane without a record ends with the timer view and source 0.
void CPlayBackDlg::UpdateViewType() {
    int view = PLAYBACK_VIEW_TIMER;
    bool local = false;
    RuntimeState* state = RuntimeState::GetInstance();
    {
        auto lock = state->LockPlayWnds();
        if (const CPlayWndInfo* info = state->GetPlaybackWndInfo(state->m_nActivePlaybackWnd.load())) {
            if (info->m_nMode == 2)
                view = info->m_bTimePlayback ? PLAYBACK_VIEW_TIMER : PLAYBACK_VIEW_FILE;
            else if (info->m_nMode == 3)
                view = PLAYBACK_VIEW_FILE;
            else if (info->m_nMode == 0 && m_pToolBox->CurrentWidget() == m_pLocalRecord) {
                view = PLAYBACK_VIEW_FILE;
                local = true;
            }
        }
    }
    m_pVideoPane->ChangePlaybackViewType(PlaybackViewType(view));
    m_pSearchResult->SetQuerySource(local ? 1 : 0);
}

// ---- device lists ----

void CPlayBackDlg::slot_InsertDev(long deviceId, int kind) {
    // Kind 0 goes to the device record panel, any other kind to the local one.
    if (kind == 0)
        m_pDevRecord->InsertDevice(deviceId);
    else
        m_pLocalRecord->InsertDevice(deviceId);
}

void CPlayBackDlg::slot_DelGroupDev(long deviceId, long groupId, int kinds) {
    // The argument is a set of bits: 1 concerns the device record panel and running playback, 2
    // the local panel. With 3 the device leaves both panels and its playback stops; with 2 only
    // the local panel drops it.
    if (kinds & 1) {
        // A device gone offline (kinds 1) stays listed, unfolded, checked and selected as it was, for
        // its return, marked offline; its loss is told in the panes. A deleted device (3) goes and
        // just stops.
        if (kinds != kDeviceWentOffline)
            m_pDevRecord->RemoveDevice(deviceId, groupId);
        else
            m_pDevRecord->MarkDeviceOffline(deviceId);
        // The flag tells an offline device from a deleted one, so a loss can be shown in the
        // panes.
        StopPlaybacksOfDevice(int(deviceId), kinds == kDeviceWentOffline);
    }
    if (kinds & 2)
        m_pLocalRecord->RemoveDevice(deviceId, groupId);
}

void CPlayBackDlg::slot_UpDateDevice(long deviceId) {
    m_pLocalRecord->UpdateDevice(deviceId);
}

// ---- result window and download list ----

void CPlayBackDlg::slot_ShowSearchResult() {
    m_pSearchResult->show();
    // show does nothing to a window already visible, so raise brings one that is covered to the
    // front.
    m_pSearchResult->raise();
}

bool CPlayBackDlg::AddDownloadTask(DownloadTaskRecord* task) {
    return m_pDownloadList->AddTask(task);
}

void CPlayBackDlg::slot_FlushDownLoadStatus(unsigned long sessionId, int state, QString text) {
    // Usually reached through sig_FlushDownLoadStatus, so a status emitted on another thread is
    // queued and the list is changed on the GUI thread.
    m_pDownloadList->UpdateStatus(sessionId, state, text);
}
