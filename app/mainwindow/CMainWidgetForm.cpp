/*
 * Builds the widget tree of the main window and lays it out as four rows: title band, tab strip,
 * option and centre area, status bar. SetupUi creates the widgets from top to bottom and keeps
 * them in the form's fields, which are null until it has run. The rows join the window's outer
 * layout only at the end, and their order there is the order on screen. Captions and signal
 * connections are not set here.
 */
#include "CMainWidgetForm.h"

#include "AppPaths.h"
#include "CAlarmNoticeBar.h"
#include "CPictureButton.h"
#include "FormWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 1010;
constexpr int kWindowHeight = 700;
constexpr int kStatusBarHeight = 25;

// Makes one button of the tab strip. Without a focus policy a click leaves the keyboard focus
// where it was; the size is a minimum, so a longer caption can still widen the button.
QToolButton* TabButton(QWidget* parent, const char* name, bool checkable) {
    auto* button = Named<QToolButton>(parent, name);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setMinimumSize(90, 28);
    return button;
}

} // namespace

void CMainWidgetForm::SetupUi(QFrame* window) {
    window->setObjectName(QStringLiteral("CMainWidget"));
    window->resize(kWindowWidth, kWindowHeight);
    // The starting height is also the lowest one: the window can grow beyond 700 but not shrink
    // below it.
    window->setMinimumHeight(kWindowHeight);
    // Move events then reach the window even while no mouse button is held.
    window->setMouseTracking(true);

    verticalLayout_2 = NamedLayout<QVBoxLayout>(window, "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    topWiget = Named<QWidget>(window, "topWiget");
    topWiget->setMaximumHeight(64);
    gridLayout = NamedLayout<QGridLayout>(topWiget, "gridLayout");
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    // Created without a parent widget; the grid takes ownership when addLayout puts it in the
    // cell.
    horizontalLayout_7 = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "horizontalLayout_7");
    horizontalLayout_7->setSpacing(0);
    TextLogoWidget = Named<QWidget>(topWiget, "TextLogoWidget");
    TextLogoWidget->setFixedSize(400, 40);
    m_topWidget = Named<QWidget>(topWiget, "m_topWidget");
    m_topWidget->setFixedHeight(40);
    horizontalLayout_7->addWidget(TextLogoWidget);
    // Only this part stretches: at the starting width of 1010 it gets 1010 - 400 = 610.
    horizontalLayout_7->addWidget(m_topWidget, 1);
    gridLayout->addLayout(horizontalLayout_7, 0, 0);

    // The system buttons stand at the title band's right end; the window keeps them there.
    sysButton = Named<QWidget>(m_topWidget, "sysButton");
    m_sysbtnLayout = NamedLayout<QHBoxLayout>(sysButton, "m_sysbtnLayout");
    m_sysbtnLayout->setContentsMargins(0, 0, 0, 0);
    m_KeyMenu = Named<CPictureButton>(sysButton, "m_KeyMenu");
    m_KeyMenu->setFixedSize(20, 15);
    m_KeyMenu->setCheckable(false);
    const QString buttons = AppPaths::ProgramFolder() + QStringLiteral("/../Resources/buttons/");
    const QString press = buttons + QStringLiteral("key_press.png");
    // The pressed picture fills both middle places of the four.
    m_KeyMenu->SetImages(
        {buttons + QStringLiteral("key_norm.png"), press, press, buttons + QStringLiteral("key_disable.png")});
    Minibtn = Named<CPictureButton>(sysButton, "Minibtn");
    maxBtn = Named<CPictureButton>(sysButton, "maxBtn");
    maxBtn->setCheckable(true);
    closeBtn = Named<CPictureButton>(sysButton, "closeBtn");
    for (CPictureButton* button : {m_KeyMenu, Minibtn, maxBtn, closeBtn}) {
        button->setFocusPolicy(Qt::NoFocus);
        m_sysbtnLayout->addWidget(button);
    }
    // No layout of m_topWidget manages this widget, so it must take its size from its own buttons,
    // after they are all added.
    sysButton->adjustSize();

    tabWidget = Named<QWidget>(window, "tabWidget");
    horizontalLayout_3 = NamedLayout<QHBoxLayout>(tabWidget, "horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(4, 0, 4, 0);
    tabpage_Monitor = TabButton(tabWidget, "tabpage_Monitor", true);
    tabpage_Monitor->setChecked(true);
    // Not checkable, so a click on it leaves the checked states of the tabs as they are.
    tabpage_PlayBack = TabButton(tabWidget, "tabpage_PlayBack", false);
    tabpage_PersonnelManage = TabButton(tabWidget, "tabpage_PersonnelManage", true);
    tabpage_DevManage = TabButton(tabWidget, "tabpage_DevManage", true);
    tabpage_BusinessManage = TabButton(tabWidget, "tabpage_BusinessManage", true);
    tabpage_SystemManage = TabButton(tabWidget, "tabpage_SystemManage", true);
    for (QToolButton* tab : {tabpage_Monitor, tabpage_PlayBack, tabpage_PersonnelManage, tabpage_DevManage,
                             tabpage_BusinessManage, tabpage_SystemManage})
        horizontalLayout_3->addWidget(tab);
    // The expanding spacer takes the spare width and pushes the full screen button to the right
    // end.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnFullScreen = TabButton(tabWidget, "m_btnFullScreen", true);
    horizontalLayout_3->addWidget(m_btnFullScreen);

    horizontalLayout = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "horizontalLayout");
    OptionWidget = Named<QWidget>(window, "OptionWidget");
    vLayout_option = NamedLayout<QVBoxLayout>(OptionWidget, "vLayout_option");
    CenterWidget = Named<QWidget>(window, "CenterWidget");
    CenterLayout = NamedLayout<QVBoxLayout>(CenterWidget, "CenterLayout");
    CenterLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(OptionWidget);
    // Extra width goes to the centre, not to the options beside it.
    horizontalLayout->addWidget(CenterWidget, 1);

    statusBar = Named<QWidget>(window, "statusBar");
    statusBar->setFixedHeight(kStatusBarHeight);
    auto* statusLayout = NamedLayout<QHBoxLayout>(statusBar, "statusLayout");
    statusLayout->setContentsMargins(6, 0, 6, 0);
    m_alarmNoticeBar = Named<CAlarmNoticeBar>(statusBar, "m_alarmNoticeBar");
    m_alarmNoticeBar->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    statusLayout->addWidget(m_alarmNoticeBar, 1);

    verticalLayout_2->addWidget(topWiget);
    verticalLayout_2->addWidget(tabWidget);
    // The only row with a stretch factor, so added window height goes here; adding it also gives
    // the parentless layout its owner.
    verticalLayout_2->addLayout(horizontalLayout, 1);
    verticalLayout_2->addWidget(statusBar);
}
