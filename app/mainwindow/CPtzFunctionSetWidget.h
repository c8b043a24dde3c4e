#pragma once

#include "PtzSetupDialog.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QWidget;
struct PtzPoint;

// The PTZ set-up dialog of cameras whose maker number is 2: the channel's presets in one table, the
// points of one tour in another, on two pages switched by their titles, and the line-scan and
// pattern commands, which it hands to the PTZ panel. Every change is a request on the bus; the
// tables follow the answers the device accepted and are read again from the store at each opening.
class CPtzFunctionSetWidget : public PtzSetupDialog {
    Q_OBJECT
public:
    explicit CPtzFunctionSetWidget(QWidget* parent = nullptr);
    ~CPtzFunctionSetWidget() override;

    // GUI thread: the camera of a live pane, before the dialog is shown.
    void Init(int pane, int deviceId, int channel);

public slots:
    void slot_OnBtnAddpoint() override;
    void slot_OnBtnDelpoint() override;
    void slot_OnBtnAddTracepoint() override;
    void slot_OnBtnDelTracepoint() override;
    void slot_OnTablePointListSel(int row, int column);
    void slot_OnBtnPreset();
    void slot_OnBtnTour();

protected:
    void RefreshTourTable(int tour) override;
    void ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer) override;

private:
    void SetupForm();
    void RefreshPresetTable();
    void SetPresetRow(const PtzPoint& point);
    void AddTourRow(const PtzPoint& point);
    void RemoveTourRows(int preset);
    void RemovePreset(int preset);

    QWidget* m_back = nullptr;
    QWidget* m_widgetScan = nullptr;
    QLabel* m_lbSpeed = nullptr;
    QSpinBox* m_spinSpeed = nullptr;
    QLabel* m_lbTime = nullptr;
    QSpinBox* m_spinTime = nullptr;
    QTableWidget* m_tablePoint = nullptr;
    QComboBox* m_cmbPointNum = nullptr;
};
