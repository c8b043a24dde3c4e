/*
 * Lays out a single tour-plan list in a narrow page and chooses the page's style by OEM type. The
 * constructor creates the list, so showEvent can rely on it, and the list is updated before
 * QWidget handles the event.
 */
#include "CPlanTaskContralWidget.h"

#include "CTourPlanList.h"
#include "RuntimeState.h"

#include <QVBoxLayout>

CPlanTaskContralWidget::CPlanTaskContralWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CPlanTaskContralWidget"));
    resize(240, 130);
    setMinimumSize(240, 115);
    setMaximumSize(255, 1000);
    m_tourPlanList = new CTourPlanList(this);
    m_tourPlanList->setObjectName(QStringLiteral("m_tourPlanList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_layout->setContentsMargins(1, 1, 0, 0);
    m_layout->addWidget(m_tourPlanList);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    RuntimeState* state = RuntimeState::GetInstance();
    // Type 2 gets plain black; for other types the value read from OEMStyle.conf is appended after
    // the border rule, in place of %1.
    if (state->GetOEMType() == 2)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    else
        setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);%1")
                          .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"),
                                                    QStringLiteral("OEMStyle.conf"))));
}

void CPlanTaskContralWidget::showEvent(QShowEvent* event) {
    m_tourPlanList->slot_itemUpdate();
    QWidget::showEvent(event);
}
