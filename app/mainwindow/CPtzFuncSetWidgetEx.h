#pragma once

#include "PtzSetupDialog.h"

class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;
struct PtzPoint;

// The PTZ set-up dialog of cameras whose maker number is not 2: line-scan limits and pattern
// recording (handed to the PTZ panel as commands), named presets, and the tours kept on the device,
// shown and read only for makers 4 and 6. Every change is a request on the bus; the tour table
// changes only by the answers the device accepted. Modeless and on top; closing hides it.
class CPtzFuncSetWidgetEx : public PtzSetupDialog {
    Q_OBJECT
public:
    explicit CPtzFuncSetWidgetEx(QWidget* parent = nullptr);
    ~CPtzFuncSetWidgetEx() override;

    // GUI thread: the camera of a live pane, before the dialog is shown.
    void Init(int pane, int deviceId, int channel);

    // The point index a deletion sends: the selected row's, or -1 for deletion by preset number.
    int SelectedPointIndex() const { return m_nSelIndex; }

public slots:
    void slot_OnBtnAddpoint() override;
    void slot_OnBtnDelpoint() override;
    void slot_OnBtnAddTracepoint() override;
    void slot_OnBtnDelTracepoint() override;
    void slot_OnListSelected(int row, int column);

protected:
    void RefreshTourTable(int tour) override;
    void ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer) override;

private:
    void SetupForm();
    void AddTourRow(const PtzPoint& point);
    void RemoveTourRows(int preset, int pointIndex);
    void ClearTourTable();

    int m_nFac = -1;
    int m_nSelIndex = 0;

    QWidget* m_content = nullptr;
    QSpinBox* m_spinPoint2 = nullptr;
    QLabel* m_lbTime = nullptr;
    QLineEdit* m_editName_2 = nullptr;
    QLabel* m_lbSpeed = nullptr;
    QLineEdit* m_editSpeed = nullptr;
};
