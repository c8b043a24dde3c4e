#include "CToolsWidget.h"

CToolsWidget::CToolsWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CToolsWidget"));
}

void CToolsWidget::SetActiveWnd(int pane) {
    m_activeWnds.Add(pane);
}

int CToolsWidget::OnNotify(const CommandMessage& event) {
    m_notified.Add(event);
    return 0;
}
