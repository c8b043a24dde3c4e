#pragma once

#include "CVideoWidget.h"

// A pane of a live grid.
class CMonitorWidget : public CVideoWidget {
    Q_OBJECT

public:
    CMonitorWidget(QWidget* parent, int paneNo);

    void SetActive(bool active) override;

public slots:
    void slot_resetWnd() override;
};
