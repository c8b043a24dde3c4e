#pragma once

#include "EDITMODE.h"

#include <QWidget>

class CMyDeviceListModeModel;
class QToolButton;
class QTreeView;

// The TV-wall entry's side panel: two mode buttons and a device tree offering what can be dragged
// in that mode, decoders onto monitor windows in the layout mode and video channels onto the tour
// list in the tour mode.
class CTVWallOption : public QWidget {
    Q_OBJECT
public:
    explicit CTVWallOption(QWidget* parent = nullptr);

    QTreeView* deviceTree() const { return m_deviceTree; }
    CMyDeviceListModeModel* decoderModel() const { return m_decoderModel; }
    CMyDeviceListModeModel* channelModel() const { return m_channelModel; }

signals:
    void editModeChanged(EDITMODE mode);

private slots:
    void on_m_TVWallEditModeBtn_clicked();
    void on_m_MonitorPlanModeBtn_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void showMode(EDITMODE mode);

    QToolButton* m_TVWallEditModeBtn = nullptr;
    QToolButton* m_MonitorPlanModeBtn = nullptr;
    QTreeView* m_deviceTree = nullptr;
    CMyDeviceListModeModel* m_decoderModel;
    CMyDeviceListModeModel* m_channelModel;
};
