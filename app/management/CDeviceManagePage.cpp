/*
 * Puts a side panel and the add page next to each other and wires them so that choices in the
 * panel drive the add page. Tool-box changes pass through switchPage, group presses go from the
 * tree straight to the add page's slot, and search results reach it through this page's own
 * signal. The constructor creates the panel and tree first, has OEMInterFaceTweaks place both
 * halves, and then creates the add page.
 */
#include "CDeviceManagePage.h"

#include "CDeviceAddPage.h"
#include "CGroupManagerWidget.h"
#include "CInitLanguage.h"
#include "CMyToolBox.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CDeviceManagePage::CDeviceManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDeviceManagePage"));
    m_horizontalLayout = NamedLayout<QHBoxLayout>(this, "horizontalLayout");
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_option = Named<QWidget>(this, "option");
    m_option->setFixedWidth(210);
    m_optionLayout = NamedLayout<QVBoxLayout>(m_option, "optionLayout");
    m_optionLayout->setSpacing(0);
    m_optionLayout->setContentsMargins(0, 0, 1, 0);
    m_widget2 = Named<QWidget>(this, "widget_2");
    m_pageLayout = NamedLayout<QVBoxLayout>(m_widget2, "pageLayout");
    m_pageLayout->setSpacing(0);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);

    RuntimeState* state = RuntimeState::GetInstance();
    m_option->setStyleSheet(
        QStringLiteral("QWidget#option{%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));

    m_toolBox = Named<CMyToolBox>(m_option, "m_toolBox");
    m_groupTree = new CGroupManagerWidget(m_toolBox);
    m_toolBox->AddItem(LanguageText("Dev.Device Group"), m_groupTree, 0);
    m_optionLayout->addWidget(m_toolBox);
    // Has to follow the creation of the tree, whose width it sets. It is also what first puts both
    // halves into the horizontal layout.
    OEMInterFaceTweaks();
    connect(m_toolBox, QOverload<int>::of(&CMyToolBox::currentItemChanged), this, &CDeviceManagePage::switchPage);
    m_addPage = new CDeviceAddPage(m_widget2);
    m_pageLayout->addWidget(m_addPage);
    // Selected after the connect and after the add page exists, so that a change signalled here
    // can be passed on by switchPage.
    m_toolBox->setCurrentItem(0);
    connect(this, &CDeviceManagePage::sig_searchResult, m_addPage, &CDeviceAddPage::slot_searchResult);
    connect(m_groupTree, &CGroupManagerWidget::sig_selOrg, m_addPage, &CDeviceAddPage::slot_selOrg);
}

CDeviceManagePage::~CDeviceManagePage() = default;

void CDeviceManagePage::switchPage(int index) {
    if (m_addPage)
        m_addPage->SwitchPage(index);
}

void CDeviceManagePage::OEMInterFaceTweaks() {
    const RuntimeState* state = RuntimeState::GetInstance();
    const int width = state->m_playbackSideWidth;
    const int left = state->m_playbackSideMargins[0];
    const int right = state->m_playbackSideMargins[2];
    m_option->setFixedWidth(width);
    m_optionLayout->setContentsMargins(left, state->m_playbackSideMargins[1], right, state->m_playbackSideMargins[3]);
    // The tree fills what the side margins leave: a width of 210 with margins 2 and 3 gives 205.
    m_groupTree->setFixedWidth(width - left - right);
    // Taking both halves out first lets this method run again when the side has changed; the
    // widgets stay children of the page meanwhile.
    m_horizontalLayout->removeWidget(m_option);
    m_horizontalLayout->removeWidget(m_widget2);
    if (state->m_leftRight == 0)
        m_horizontalLayout->addWidget(m_option);
    m_horizontalLayout->addWidget(m_widget2, 1);
    if (state->m_leftRight != 0)
        m_horizontalLayout->addWidget(m_option);
    int spacing = 0;
    state->GetMainSpacing(&spacing);
    m_horizontalLayout->setSpacing(spacing);
}

void CDeviceManagePage::OnChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_addPage->EmitChangeDevInfoResult(request, response);
}

void CDeviceManagePage::OnChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_addPage->EmitChangeOverNetDevInfoResult(request, response);
}

// The parameters are plain ints, so Qt can queue them to another thread without a registered meta
// type.
void CDeviceManagePage::OnSearchResult(int result, int param1, int param2) {
    emit sig_searchResult(result, param1, param2);
}
