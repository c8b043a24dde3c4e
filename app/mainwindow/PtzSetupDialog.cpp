/*
 * Builds and wires the widgets the PTZ set-up dialogs share and turns their clicks into commands.
 * Scan and pattern clicks leave as sig_btnClicked, while clearing a tour builds a request from
 * m_target and posts it directly. Answers come back through OnPtzResponse, which passes them
 * through m_handOver to the derived class's ApplyPtzResponse. A derived class runs the Make
 * methods and creates the remaining widgets before it calls ConnectSharedWidgets.
 */
#include "PtzSetupDialog.h"

#include "CEladticTitle.h"
#include "CPictureButton.h"
#include "PtzFormBuilder.h"
#include "PtzNameEdit.h"
#include "ThreadHandOver.h"

#include <QLabel>
#include <QSpinBox>

PtzSetupDialog::PtzSetupDialog(QWidget* parent) : CTitleDialog(parent) {
    // Answers cross from the poll thread through a hand-over that the thread sanitizer follows.
    m_handOver = new ThreadHandOver();
    // The dialog becomes the owner, so the hand-over is deleted along with its other children.
    m_handOver->setParent(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
}

PtzSetupDialog::~PtzSetupDialog() = default;

void PtzSetupDialog::MakeScanWidgets(const PtzFormBuilder& make) {
    m_lbLineScan = make.Label("m_lbLineScan", "PTZ.LineScan");
    m_btnSetLeft = make.Button("m_btnSetLeft", "PTZ.SetLeft");
    m_btnSetRignt = make.Button("m_btnSetRignt", "PTZ.SetRight");
    m_lbPattern = make.Label("m_lbPattern", "PTZ.Pattern");
    m_btnStartSet = make.Button("m_btnStartSet", "PTZ.StartSet");
    m_btnStopSet = make.Button("m_btnStopSet", "PTZ.StopSet");
}

void PtzSetupDialog::MakePresetFields(const PtzFormBuilder& make, QWidget* nameParent) {
    m_lbPointNum = make.Label("m_lbPointNum", "PTZ.PointNum");
    m_spinPoint = make.Spin("m_spinPoint", 1, 255, 1);
    m_lbPointName = make.Label("m_lbPointName", "PTZ.PointName");
    m_editName = new PtzNameEdit(nameParent);
    m_editName->setObjectName(QStringLiteral("m_editName"));
    m_btnAddPoint = make.Button("m_btnAddPoint", "PTZ.Add");
}

void PtzSetupDialog::MakeTourButtons(const PtzFormBuilder& make) {
    m_btnClear = make.Button("m_btnClear", "PTZ.Clear");
    m_btnAddPoint_2 = make.Button("m_btnAddPoint_2", "PTZ.Add");
    m_btnDelPoint_2 = make.Button("m_btnDelPoint_2", "PTZ.Del");
}

// None of the Make methods creates m_btnDelPoint or m_spinTrace, so the derived dialog must have
// set them by now. Connecting a null sender only logs a warning and leaves the control without
// effect.
void PtzSetupDialog::ConnectSharedWidgets() {
    connect(m_btnSetLeft, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnbtnSetLeft);
    connect(m_btnSetRignt, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnSetRight);
    connect(m_btnStartSet, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnStartSet);
    connect(m_btnStopSet, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnStopSet);
    connect(m_btnAddPoint, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnAddpoint);
    connect(m_btnDelPoint, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnDelpoint);
    connect(m_btnAddPoint_2, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnAddTracepoint);
    connect(m_btnDelPoint_2, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnDelTracepoint);
    connect(m_btnClear, &QToolButton::clicked, this, &PtzSetupDialog::slot_OnBtnClearTrace);
    // QOverload picks the int signal, since QSpinBox in Qt 5 also has a valueChanged that carries
    // a QString.
    connect(m_spinTrace, QOverload<int>::of(&QSpinBox::valueChanged), this, &PtzSetupDialog::slot_OnTraceValueChanged);
}

CommandMessage PtzSetupDialog::PresetRequest(int code) const {
    CommandMessage request = m_target.Request(code);
    request.param7 = m_spinPoint->value();
    // With an empty editor the number doubles as the name: preset 12 is sent with the text "12".
    PtzNameEdit::CopyUtf8(m_editName->NameOr(m_spinPoint->value()), request.text, sizeof request.text);
    return request;
}

int PtzSetupDialog::OnPtzResponse(const CommandMessage& request, const CommandMessage& answer) {
    // Both messages are captured by value, because the caller's references may no longer be valid
    // when the lambda runs on the GUI thread.
    m_handOver->Post([this, request, answer] { ApplyPtzResponse(request, answer); });
    return 0;
}

void PtzSetupDialog::slot_OnbtnSetLeft() {
    emit sig_btnClicked(42, 0);
}

void PtzSetupDialog::slot_OnBtnSetRight() {
    emit sig_btnClicked(43, 0);
}

void PtzSetupDialog::slot_OnBtnStartSet() {
    emit sig_btnClicked(46, 0);
}

void PtzSetupDialog::slot_OnBtnStopSet() {
    emit sig_btnClicked(47, 0);
}

void PtzSetupDialog::slot_OnBtnClearTrace() {
    CommandMessage request = m_target.Request(kClearTour);
    // The tour number travels in param2, the field PtzSetupTarget::Accepts compares with the tour
    // on show when the answer arrives.
    request.param2 = m_spinTrace->value();
    m_target.PostIfLive(&request);
}

void PtzSetupDialog::slot_OnTraceValueChanged(int tour) {
    RefreshTourTable(tour);
}
