#pragma once

#include "CTitleDialog.h"
#include "CommandMessage.h"
#include "PtzSetupTarget.h"

class CEladticTitle;
class CPictureButton;
class PtzNameEdit;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QWidget;
class ThreadHandOver;
struct PtzPoint;

// The PTZ set-up dialog of cameras whose maker number is 2: the channel's presets in one table, the
// points of one tour in another, on two pages switched by their titles, and the line-scan and
// pattern commands, which it hands to the PTZ panel. Every change is a request on the bus; the
// tables follow the answers the device accepted and are read again from the store at each opening.
class CPtzFunctionSetWidget : public CTitleDialog {
    Q_OBJECT
public:
    explicit CPtzFunctionSetWidget(QWidget* parent = nullptr);
    ~CPtzFunctionSetWidget() override;

    // GUI thread: the camera of a live pane, before the dialog is shown.
    void Init(int pane, int deviceId, int channel);
    // Any thread: an answer to a request 252-258 with the request as it was posted; the tables
    // change on the GUI thread. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& answer);

signals:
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
    void slot_OnTraceValueChanged(int tour);
    void slot_OnTablePointListSel(int row, int column);
    void slot_OnBtnPreset();
    void slot_OnBtnTour();

private slots:
    void slot_ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer);

private:
    void SetupForm();
    void RefreshPresetTable();
    void SetPresetRow(const PtzPoint& point);
    void RefreshTourTable(int tour);
    void AddTourRow(const PtzPoint& point);
    void RemoveTourRows(int preset);
    void RemovePreset(int preset);

    PtzSetupTarget m_target;

    QWidget* m_back = nullptr;
    QLabel* m_lbScanPattern = nullptr;
    QWidget* m_widgetScan = nullptr;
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
    QLabel* m_lbSpeed = nullptr;
    QSpinBox* m_spinSpeed = nullptr;
    QLabel* m_lbTime = nullptr;
    QSpinBox* m_spinTime = nullptr;
    CPictureButton* m_btnAddPoint = nullptr;
    CPictureButton* m_btnDelPoint = nullptr;
    QTableWidget* m_tablePoint = nullptr;
    CEladticTitle* m_lbTour = nullptr;
    QWidget* m_widgetTrace = nullptr;
    QLabel* m_lbTraceNm = nullptr;
    QSpinBox* m_spinTrace = nullptr;
    QLabel* m_lbPointNum2 = nullptr;
    QComboBox* m_cmbPointNum = nullptr;
    CPictureButton* m_btnClear = nullptr;
    CPictureButton* m_btnAddPoint_2 = nullptr;
    CPictureButton* m_btnDelPoint_2 = nullptr;
    QTableWidget* m_tableTrace = nullptr;
    ThreadHandOver* m_handOver = nullptr; // answers to the GUI thread
};
