#pragma once

#include "CTitleDialog.h"
#include "CommandMessage.h"
#include "PtzSetupTarget.h"

class CEladticTitle;
class CPictureButton;
class PtzFormBuilder;
class PtzNameEdit;
class QLabel;
class QSpinBox;
class QTableWidget;
class QWidget;
class ThreadHandOver;

// What the two PTZ set-up dialogs share: the camera they were opened for, the line-scan and
// pattern buttons whose commands go to the PTZ panel, the preset and tour widgets both have, and
// the answers that cross to the GUI thread. The layout, what a preset or tour point carries and
// which answers change the tables differ by maker and stay with each dialog.
class PtzSetupDialog : public CTitleDialog {
    Q_OBJECT
public:
    ~PtzSetupDialog() override;

    // Any thread: an answer to a request 252-258 with the request as it was posted; the tables
    // change on the GUI thread. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& answer);

signals:
    // A line-scan or pattern command (42, 43, 46, 47) and 0, for the camera of the active pane.
    void sig_btnClicked(int command, int state);

public slots:
    void slot_OnbtnSetLeft();
    void slot_OnBtnSetRight();
    void slot_OnBtnStartSet();
    void slot_OnBtnStopSet();
    virtual void slot_OnBtnAddpoint() = 0;
    virtual void slot_OnBtnDelpoint() = 0;
    virtual void slot_OnBtnAddTracepoint() = 0;
    virtual void slot_OnBtnDelTracepoint() = 0;
    void slot_OnBtnClearTrace();
    void slot_OnTraceValueChanged(int tour);

protected:
    // Request codes of the preset and tour set-up.
    enum : int {
        kReadPresets = 252,
        kSetPreset = 253,
        kDeletePreset = 254,
        kReadTours = 255,
        kAddTourPoint = 256,
        kDeleteTourPoint = 257,
        kClearTour = 258
    };

    explicit PtzSetupDialog(QWidget* parent);

    // Make the shared widgets, each named after its member, in the order the dialogs build them.
    // The line-scan and pattern labels and buttons:
    void MakeScanWidgets(const PtzFormBuilder& make);
    // The preset number and name fields and the add button; the name editor is a child of nameParent:
    void MakePresetFields(const PtzFormBuilder& make, QWidget* nameParent);
    // The tour's clear, add and delete buttons:
    void MakeTourButtons(const PtzFormBuilder& make);
    // Connects the shared buttons and the tour number to their slots; once the form is built.
    void ConnectSharedWidgets();
    // A preset request (set or delete) for the number and name in the preset fields.
    CommandMessage PresetRequest(int code) const;

    virtual void RefreshTourTable(int tour) = 0;
    // GUI thread: an answer handed over by OnPtzResponse.
    virtual void ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer) = 0;

    PtzSetupTarget m_target;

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
    QTableWidget* m_tableTrace = nullptr;
    CPictureButton* m_btnClear = nullptr;
    CPictureButton* m_btnAddPoint_2 = nullptr;
    CPictureButton* m_btnDelPoint_2 = nullptr;

private:
    ThreadHandOver* m_handOver = nullptr; // answers to the GUI thread
};
