/*
 * Shows a live pane's title bar from construction on and leaves activation and reset to
 * CVideoWidget.
 */
#include "CMonitorWidget.h"

CMonitorWidget::CMonitorWidget(QWidget* parent, int paneNo) : CVideoWidget(parent, paneNo) {
    TitleBar()->show();
}

void CMonitorWidget::SetActive(bool active) {
    CVideoWidget::SetActive(active);
}

void CMonitorWidget::slot_resetWnd() {
    CVideoWidget::slot_resetWnd();
}
