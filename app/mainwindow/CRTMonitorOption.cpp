/*
 * Lays out the device, PTZ and tools sections in one fixed-width column and passes calls and
 * signals between them and the main window. The constructor does all the building and wiring;
 * afterwards the methods only forward. Bus events are split by code between the tools and the
 * device tree, PTZ answers go to the PTZ panel, and requests from inside the panel leave as
 * signals.
 */
#include "CRTMonitorOption.h"

#include "CDeviceTreeWidget.h"
#include "CEladticTitle.h"
#include "CElasticWnd.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CToolsWidget.h"
#include "DataCenter.h"
#include "PTZContralWidget.h"
#include "RuntimeState.h"

#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// The user's right to steer PTZ heads.
constexpr int kPtzRight = 2;
// Colour values of a channel, and the notices, which the panel leaves alone.
constexpr int kEventNotice = 5;
constexpr int kEventColour = 15;
// The form's width.
constexpr int kFormWidth = 242;

CEladticTitle* Title(const char* key) {
    return new CEladticTitle(CInitLanguage::GetInstance()->GetText(QLatin1String(key)), 0);
}
} // namespace

CRTMonitorOption::CRTMonitorOption(CMainWidget* window) : QScrollArea(window), m_window(window) {
    auto* content = new QWidget;
    // The panel's style sheet below selects QWidget#CRTMonitorOption, which is this content
    // widget, so the name must match for border and background to appear.
    if (content->objectName().isEmpty())
        content->setObjectName(QStringLiteral("CRTMonitorOption"));
    content->resize(kFormWidth, 104);
    content->setMinimumWidth(kFormWidth);
    content->setMaximumWidth(kFormWidth);
    content->setStyleSheet(QString());
    content->setWindowTitle(QStringLiteral("Form"));
    m_formLayout = new QVBoxLayout(content);
    m_formLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_formLayout->setSpacing(0);
    m_formLayout->setContentsMargins(0, 0, 0, 0);
    // The content's size limits follow the layout, so it can grow and shrink with the sections.
    m_formLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setWidget(content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    RuntimeState* state = RuntimeState::GetInstance();
    int left = 0, top = 0, right = 0, bottom = 0;
    state->GetMainSideMargins(&left, &top, &right, &bottom);
    // Only the side margins count: a side width of 260 with margins of 4 and 4 gives 252. The
    // scroll area and each section take the same width.
    const int width = state->GetMainSideWidth() - left - right;
    setFixedWidth(width);
    // %1 is the border and %2 the background. Both go into one arg call, which replaces them in a
    // single pass, so a percent sign in the first value is not taken for a marker.
    setStyleSheet(
        QStringLiteral("QWidget#CRTMonitorOption{%1 %2}")
            .arg(state->GetSideBorderStyle(0),
                 state->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), QStringLiteral("OEMStyle.conf"))));

    m_deviceSection = new CElasticWnd(content);
    m_ptzSection = new CElasticWnd(content);
    m_toolsSection = new CElasticWnd(content);
    m_deviceSection->setObjectName(QStringLiteral("deviceListSection"));
    m_ptzSection->setObjectName(QStringLiteral("ptzSection"));
    m_toolsSection->setObjectName(QStringLiteral("toolsSection"));
    m_ptzWidget = new PTZContralWidget(content);
    m_toolsWidget = new CToolsWidget(content);
    m_deviceTree = new CDeviceTreeWidget(content);

    CEladticTitle* ptzTitle = Title("Right.PTZ Control");
    CEladticTitle* deviceTitle = Title("Right.Device List");
    CEladticTitle* toolsTitle = Title("Right.Tools");
    // The order of these entries is the order of the sections from top to bottom.
    const struct {
        CElasticWnd* section;
        CEladticTitle* title;
        QWidget* content;
    } sections[] = {{m_deviceSection, deviceTitle, m_deviceTree},
                    {m_ptzSection, ptzTitle, m_ptzWidget},
                    {m_toolsSection, toolsTitle, m_toolsWidget}};
    for (const auto& s : sections) {
        s.section->setFixedWidth(width);
        s.section->SetTitleWidget(s.title, true);
        s.section->SetWidget(s.content);
    }
    m_deviceSection->SetExpanded(true);
    m_deviceSection->SetFixedExpanded(true);
    m_ptzSection->SetExpanded(true);
    m_toolsSection->SetExpanded(false);

    m_formLayout->setAlignment(Qt::AlignTop);
    for (const auto& s : sections) {
        m_formLayout->addWidget(s.section);
        s.section->show();
    }

    CDeviceTreeWidget* tree = m_deviceTree;
    // The tree is driven by the window's signals directly; the panel keeps no copy of the device
    // list.
    connect(window, &CMainWidget::sig_AddDevice, tree, &CDeviceTreeWidget::slot_AddDevice);
    connect(window, &CMainWidget::sig_UpdateDevice, tree, &CDeviceTreeWidget::slot_UpdateDevice);
    connect(window, &CMainWidget::sig_DelDevTreeItem, tree, &CDeviceTreeWidget::slot_DeleteDevTreeItem);
    connect(window, &CMainWidget::sig_SetDevImage, tree, &CDeviceTreeWidget::slot_SetDevImage);
    connect(window, &CMainWidget::sig_CreateDevChannelItem, tree, &CDeviceTreeWidget::slot_CreateDevChannelItem);
    connect(window, &CMainWidget::sig_SetChannelImage, tree, &CDeviceTreeWidget::slot_SetChannelImage);
    connect(this, &CRTMonitorOption::sig_ChangeWndNum, window, &CMainWidget::slot_changeWndNum);
    connect(m_toolsWidget, &CToolsWidget::sig_ShowAlarmvideoPane, this, &CRTMonitorOption::slot_ShowAlarmVideoPane);

    // Must follow the loop above, whose show call would bring the section back. The PTZ widget
    // exists even when hidden, so SetActiveWnd and OnPtzResponse can use it without a check.
    if (!DataCenter::GetInstance()->HasRight(kPtzRight))
        m_ptzSection->hide();
}

CRTMonitorOption::~CRTMonitorOption() = default;

int CRTMonitorOption::OnNotify(const CommandMessage& event) {
    // The watcher is told before the codes are sorted, so it also gets the notices that are
    // dropped next. There may be none.
    if (MainWindowWatcher* watcher = m_window->Watcher())
        watcher->Notified(event);
    if (event.code == kEventNotice)
        return 0;
    // These are direct calls, so the tools and the tree handle the event on the calling thread and
    // must hand over any widget work themselves.
    if (event.code == kEventColour)
        m_toolsWidget->OnNotify(event);
    else
        m_deviceTree->OnDevLoginMsg(event);
    return 0;
}

int CRTMonitorOption::OnPtzResponse(const CommandMessage& request, const CommandMessage& response) {
    m_ptzWidget->OnPtzResponse(request, response);
    return 0;
}

void CRTMonitorOption::SetActiveWnd(int pane) {
    m_ptzWidget->SetActiveWnd(pane);
    m_toolsWidget->SetActiveWnd(pane);
}

void CRTMonitorOption::ChangeWndNum(int count) {
    // The constructor connected this signal to the window's slot_changeWndNum, which receives the
    // count.
    emit sig_ChangeWndNum(count);
}

void CRTMonitorOption::slot_ShowAlarmVideoPane() {
    // Passes on the tools' signal of the same purpose, so listeners need to know only this panel.
    emit sig_ShowAlarmVideoPane();
}

// The event is not handed to QScrollArea, which would scroll, and accepting it keeps it from going
// on to the parent.
void CRTMonitorOption::wheelEvent(QWheelEvent* event) {
    // Consumed: the panel never scrolls by the wheel.
    event->accept();
}
