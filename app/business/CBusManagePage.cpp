#include "CBusManagePage.h"

#include "CAlarmLinkagePage.h"
#include "CAlarmSourceList.h"
#include "CInitLanguage.h"
#include "CMyListItem.h"
#include "CMyToolBox.h"
#include "DataCenter.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// The alarm-linkage bit of a user's rights.
constexpr int kAlarmLinkRight = 6;
} // namespace

CBusManagePage::CBusManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBusManagePage"));
    m_layout = NamedLayout<QHBoxLayout>(this, "horizontalLayout");
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_option = Named<QWidget>(this, "option");
    m_option->setStyleSheet(QStringLiteral("QWidget#option{%1}")
                                .arg(RuntimeState::GetInstance()->GetStyleValue(
                                    QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));
    m_optionLayout = NamedLayout<QVBoxLayout>(m_option, "optionLayout");
    m_toolBox = Named<CMyToolBox>(m_option, "m_toolBox");
    m_optionLayout->addWidget(m_toolBox, 1);
    m_pageArea = Named<QWidget>(this, "pageArea");
    m_pageLayout = NamedLayout<QVBoxLayout>(m_pageArea, "pageLayout");
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    if (DataCenter::GetInstance()->HasRight(kAlarmLinkRight)) {
        m_alarmSourceList = new CAlarmSourceList(this);
        m_alarmSourceList->setObjectName(QStringLiteral("m_alarmSourceList"));
        m_alarmEntry = 0;
        m_toolBox->AddItem(LanguageText("busm.AlarmLink"), m_alarmSourceList, 0);
        connect(this, &CBusManagePage::sig_RefreshAlarmSourceList, m_alarmSourceList,
                &CAlarmSourceList::slot_refreshAllAlarmList);
    }
    ApplySideMetrics();
    connect(m_toolBox, QOverload<int>::of(&CMyToolBox::currentItemChanged), this, &CBusManagePage::slot_entryChanged);
}

void CBusManagePage::ApplySideMetrics() {
    const RuntimeState* state = RuntimeState::GetInstance();
    if (state->m_playbackSideWidth > 0)
        m_option->setFixedWidth(state->m_playbackSideWidth);
    m_optionLayout->setContentsMargins(state->m_playbackSideMargins[0], state->m_playbackSideMargins[1],
                                       state->m_playbackSideMargins[2], state->m_playbackSideMargins[3]);
    if (state->m_leftRight == 0)
        m_layout->addWidget(m_option);
    m_layout->addWidget(m_pageArea, 1);
    if (state->m_leftRight != 0)
        m_layout->addWidget(m_option);
}

void CBusManagePage::slot_showBusImage() {
    show();
}

void CBusManagePage::slot_entryChanged(int index) {
    if (index != m_alarmEntry || m_alarmEntry < 0) {
        m_alarmOpen = false;
        if (m_alarmLinkagePage)
            m_alarmLinkagePage->hide();
        return;
    }
    if (m_alarmOpen) {
        // Opening the open entry closes it.
        m_toolBox->setCurrentItem(-1);
        if (m_alarmLinkagePage)
            m_alarmLinkagePage->hide();
        m_alarmOpen = false;
        return;
    }
    m_alarmOpen = true;
    OpenAlarmLinkage();
}

void CBusManagePage::OpenAlarmLinkage() {
    if (!m_alarmLinkagePage) {
        m_alarmLinkagePage = new CAlarmLinkagePage(this);
        m_alarmLinkagePage->hide();
        connect(m_alarmSourceList, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo, m_alarmLinkagePage,
                &CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo);
        connect(m_alarmSourceList, &CAlarmSourceList::sig_ShowAlarmPage, m_alarmLinkagePage,
                &CAlarmLinkagePage::slot_ShowAlarmPage);
        connect(m_alarmLinkagePage, &CAlarmLinkagePage::sig_saveAlarmSource, m_alarmSourceList,
                &CAlarmSourceList::slot_saveAlarmSource);
    }
    m_alarmLinkagePage->hide();
    emit sig_RefreshAlarmSourceList();
    if (m_pageLayout->indexOf(m_alarmLinkagePage) < 0)
        m_pageLayout->addWidget(m_alarmLinkagePage);
}
