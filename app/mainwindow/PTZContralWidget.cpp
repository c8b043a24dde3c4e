#include "PTZContralWidget.h"

PTZContralWidget::PTZContralWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PTZContralWidget"));
}

void PTZContralWidget::SetActiveWnd(int pane) {
    m_activeWnds.Add(pane);
}

int PTZContralWidget::OnPtzResponse(const CommandMessage& request, const CommandMessage& response) {
    m_responses.Add(request);
    m_responses.Add(response);
    return 0;
}
