/*
 * Shows a strip of tabs with the chosen page below it, and passes colour values from the message
 * bus to the GUI. Tab clicks go to slot_tabChange, which makes a page on first use and swaps it
 * into the single page cell of the grid. Messages enter through OnNotify, possibly on another
 * thread, and leave as sig_setColor. The active live pane in RuntimeState decides which messages
 * count.
 */
#include "CToolsWidget.h"

#include "CColorControlWidget.h"
#include "CInitLanguage.h"
#include "CPlanTaskContralWidget.h"
#include "CToolsMoreWidget.h"
#include "RuntimeState.h"
#include "ThreadHandOver.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QThread>
#include <QToolButton>

namespace {
constexpr int kEventColour = 15;
constexpr int kWidth = 241;
constexpr int kHeight = 150;
} // namespace

CToolsWidget::CToolsWidget(QWidget* parent) : QFrame(parent) {
    // Colour answers cross from the poll thread through a hand-over that the thread sanitizer follows.
    m_handOver = new ThreadHandOver();
    // As a child object the hand-over is deleted together with this widget.
    m_handOver->setParent(this);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    m_btnPlanTask = MakeTab("Tools.PlanTask");
    m_btnColor = MakeTab("Tools.ColorContral");
    m_btnMore = MakeTab("Tools.More");
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);

    RuntimeState* state = RuntimeState::GetInstance();
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("toolsTabStrip"));
    strip->setStyleSheet(
        state->GetStyleValue(QStringLiteral("/MultiView/RtMonitor_ToolsBtnGroup"), QStringLiteral("OEMStyle.conf")));
    auto* tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    // This order sets the tabs from left to right. Each tab moves from this widget to the strip,
    // so the strip's style sheet reaches it.
    for (QToolButton* tab : {m_btnColor, m_btnPlanTask, m_btnMore}) {
        tab->setParent(strip);
        tabs->addWidget(tab);
        m_tabGroup->addButton(tab);
    }
    m_gridLayout->addWidget(strip, 0, 0, 1, 4);
    m_gridLayout->setAlignment(Qt::AlignTop);

    setFixedSize(kWidth, kHeight);
    setMaximumHeight(kHeight);
    setObjectName(QStringLiteral("ToolsWidget"));
    if (state->GetOEMType() == 2)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    else
        setStyleSheet(
            QStringLiteral("QFrame#ToolsWidget{%1}")
                .arg(state->GetStyleValue(QStringLiteral("MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));
    int left = 0, top = 0, right = 0, bottom = 0;
    state->GetMainSideMargins(&left, &top, &right, &bottom);
    const int width = state->GetMainSideWidth() - left - right;
    // Only a positive remainder replaces the default width of 241; the height stays at 150.
    if (width > 0)
        setFixedWidth(width);

    m_btnColor->setChecked(true);
    // Checking a button from code emits no buttonClicked, so the first page has to be put up by a
    // direct call.
    slot_tabChange(m_btnColor);
    connect(m_tabGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this, &CToolsWidget::slot_tabChange);
}

// The key serves both as the object name and as the key of the translated text. The parent given
// here is temporary, as the constructor moves the tab into the strip.
QToolButton* CToolsWidget::MakeTab(const char* key) {
    auto* tab = new QToolButton(this);
    tab->setObjectName(QLatin1String(key));
    tab->setCheckable(true);
    tab->setText(CInitLanguage::GetInstance()->GetText(QLatin1String(key)));
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return tab;
}

// Picks or makes the page, takes the old one out of the grid and puts the new one in its cell.
// Clicking the current tab again takes its page out and puts the same page back.
void CToolsWidget::slot_tabChange(QAbstractButton* button) {
    QWidget* page = nullptr;
    if (button == m_btnPlanTask) {
        // Made without a parent: the grid makes the tool tabs its parent.
        if (!m_planTaskPage)
            m_planTaskPage = new CPlanTaskContralWidget();
        page = m_planTaskPage;
    } else if (button == m_btnColor) {
        if (!m_colorPage)
            m_colorPage = new CColorControlWidget(this);
        page = m_colorPage;
    } else if (button == m_btnMore) {
        if (!m_morePage) {
            m_morePage = new CToolsMoreWidget(this);
            m_morePage->SetActiveWnd(RuntimeState::GetInstance()->m_nActiveLiveWnd);
            // Connecting inside the creation branch keeps it to one connection; doing it on each
            // click would emit the signal several times.
            connect(m_morePage, &CToolsMoreWidget::sig_showAlarmVideoPane, this,
                    &CToolsWidget::slot_showAlarmvideoPane);
        }
        page = m_morePage;
    } else {
        return;
    }
    if (m_curPage) {
        // removeWidget only ends the layout's hold on the page and doesn't delete it or hide it.
        // The hide is therefore needed, and the page keeps its state for the next visit.
        m_curPage->hide();
        m_gridLayout->removeWidget(m_curPage);
    }
    m_curPage = page;
    m_gridLayout->addWidget(page, 1, 0, 1, 4);
    page->show();
}

void CToolsWidget::slot_showAlarmvideoPane() {
    emit sig_ShowAlarmvideoPane();
}

void CToolsWidget::SetActiveWnd(int pane) {
    if (m_colorPage)
        m_colorPage->SetActiveWnd(pane);
    if (m_morePage)
        m_morePage->SetActiveWnd(pane);
}

// Returns 0 on every path, whether the message was used or not.
int CToolsWidget::OnNotify(const CommandMessage& event) {
    if (event.code != kEventColour)
        return 0;
    bool active = false;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        // The lock covers the lookup and the reading of the record, so the pointer must not be
        // used after this block. It is released before the signal, so no slot runs under it.
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* record = state->GetPreviewWndInfo(state->m_nActiveLiveWnd);
        // With device 12, channel 3 in the active pane, a message for device 12, channel 4 is
        // dropped. A pane without a record accepts nothing.
        active = record && record->m_nDevID == event.deviceId && record->m_nChannel == event.param1;
    }
    if (!active)
        return 0;
    // A call already on the GUI thread emits at once and needs no hand-over.
    if (QThread::currentThread() == thread()) {
        emit sig_setColor(event.param2, event.param3, event.param4, event.param7);
        return 0;
    }
    // The values are copied because the posted call may run after the event reference has ended.
    // Hue comes from param7, not from the parameter next to saturation.
    const int brightness = event.param2, contrast = event.param3, saturation = event.param4, hue = event.param7;
    m_handOver->Post([this, brightness, contrast, saturation, hue] {
        emit sig_setColor(brightness, contrast, saturation, hue);
    });
    return 0;
}
