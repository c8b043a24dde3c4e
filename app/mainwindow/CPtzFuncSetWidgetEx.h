#pragma once

#include "CTitleDialog.h"
#include "CommandMessage.h"
#include "PtzSetupTarget.h"

#include <cstdint>

class CEladticTitle;
class CPictureButton;
class PtzNameEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QWidget;
class ThreadHandOver;
struct PtzPoint;

// The PTZ set-up dialog of cameras whose maker number is not 2: line-scan limits and pattern
// recording (handed to the PTZ panel as commands), named presets, and the tours kept on the device,
// shown and read only for makers 4 and 6. Every change is a request on the bus; the tour table
// changes only by the answers the device accepted. Modeless and on top; closing hides it.
class CPtzFuncSetWidgetEx : public CTitleDialog {
    Q_OBJECT
public:
    explicit CPtzFuncSetWidgetEx(QWidget* parent = nullptr);
    ~CPtzFuncSetWidgetEx() override;

    // GUI thread: the camera of a live pane, before the dialog is shown.
    void Init(int pane, int deviceId, int channel);
    // Any thread: an answer to a request 252-258 with the request as it was posted; the table
    // changes on the GUI thread. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& answer);

    // The point index a deletion sends: the selected row's, or -1 for deletion by preset number.
    int SelectedPointIndex() const { return m_nSelIndex; }

signals:
    // A line-scan or pattern command (42, 43, 46, 47) and 0, for the camera of the active pane.
    void sig_btnClicked(int command, int state);

public slots:
    void slot_OnbtnSetLeft();
    void slot_OnBtnSetRight();
    void slot_OnBtnStartSet();
    void slot_OnBtnStopSet();
    void slot_OnBtnAddpoint();
    void slot_OnBtnDelpoint();
    void slot_OnBtnAddTracepoint();
    void slot_OnBtnDelTracepoint();
    void slot_OnBtnClearTrace();
    void slot_OnListSelected(int row, int column);
    void slot_OnTraceValueChanged(int tour);

private slots:
    void slot_ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer);

private:
    void SetupForm();
    void RefreshTourTable(int tour);
    void AddTourRow(const PtzPoint& point);
    void RemoveTourRows(int preset, int pointIndex);
    void ClearTourTable();

    PtzSetupTarget m_target;
    int m_nFac = -1;
    int m_nSelIndex = 0;

    QWidget* m_content = nullptr;
    QLabel* m_lbScanPattern = nullptr;
    QLabel* m_lbLineScan = nullptr;
    QLabel* m_lbPattern = nullptr;
    CPictureButton* m_btnSetLeft = nullptr;
    CPictureButton* m_btnSetRignt = nullptr;
    CPictureButton* m_btnStartSet = nullptr;
    CPictureButton* m_btnStopSet = nullptr;
    CEladticTitle* m_lbPreset = nullptr;
    QWidget* m_widgetPreset = nullptr;
    QLabel* m_lbPointNum = nullptr;
    QSpinBox* m_spinPoint = nullptr;
    QLabel* m_lbPointName = nullptr;
    PtzNameEdit* m_editName = nullptr;
    CPictureButton* m_btnAddPoint = nullptr;
    CPictureButton* m_btnDelPoint = nullptr;
    CEladticTitle* m_lbTour = nullptr;
    QWidget* m_widgetTrace = nullptr;
    QLabel* m_lbTraceNm = nullptr;
    QSpinBox* m_spinTrace = nullptr;
    QLabel* m_lbPointNum2 = nullptr;
    QSpinBox* m_spinPoint2 = nullptr;
    QLabel* m_lbTime = nullptr;
    QLineEdit* m_editName_2 = nullptr;
    QLabel* m_lbSpeed = nullptr;
    QLineEdit* m_editSpeed = nullptr;
    QTableWidget* m_tableTrace = nullptr;
    CPictureButton* m_btnClear = nullptr;
    CPictureButton* m_btnAddPoint_2 = nullptr;
    CPictureButton* m_btnDelPoint_2 = nullptr;
    ThreadHandOver* m_handOver = nullptr; // answers to the GUI thread
};
