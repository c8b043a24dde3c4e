/*
 * Builds the setup dialog for the scans, presets and tours of one channel and turns its buttons
 * into requests. Init has to come before the buttons are used, since it sets the target and maker
 * they work with. The tour slots do not touch the table's rows: they post a request, and
 * ApplyPtzResponse changes the rows once m_target accepts the answer. m_nSelIndex ties table and
 * deletion together: a clicked, added or removed row sets it, and the delete request sends it as
 * the point's index.
 */
#include "CPtzFuncSetWidgetEx.h"

#include "CEladticTitle.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "PtzFormBuilder.h"
#include "PtzNameEdit.h"
#include "PtzSetupTable.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// What a preset set here carries as speed and stay time.
constexpr int kPresetSpeed = 5;
constexpr int kPresetStay = 5;
// Makers whose tours the dialog shows, and the one that deletes only a tour's last point.
constexpr int kTourMakerA = 4;
constexpr int kTourMakerB = 6;
// The same maker as kTourMakerB, so the last-point rule covers one of the two tour makers; with
// kTourMakerA a point in the middle may be deleted too.
constexpr int kLastPointMaker = 6;
// Table columns.
enum { kColPreset, kColStay, kColSpeed, kColIndex };

// A stay time or speed field: 1 when empty, else its number (0 for text that is none).
int FieldValue(const QLineEdit* edit) {
    // The 1 for an empty field equals the text both fields start with, so clearing a field has the
    // same effect as leaving it untouched.
    return edit->text().isEmpty() ? 1 : edit->text().toInt();
}

// A section title that stays open: checked and not clickable.
CEladticTitle* FixedTitle(QWidget* parent, const char* name, const char* textKey) {
    CEladticTitle* title = PtzFormBuilder(parent).Title(name, textKey);
    title->SetClickable(false);
    title->setChecked(true);
    return title;
}
} // namespace

CPtzFuncSetWidgetEx::CPtzFuncSetWidgetEx(QWidget* parent) : PtzSetupDialog(parent) {
    // The form comes first because the connections below need its widgets, m_tableTrace among
    // them, to exist.
    SetupForm();

    ConnectSharedWidgets();
    connect(m_tableTrace, &QTableWidget::cellClicked, this, &CPtzFuncSetWidgetEx::slot_OnListSelected);
}

CPtzFuncSetWidgetEx::~CPtzFuncSetWidgetEx() = default;

void CPtzFuncSetWidgetEx::SetupForm() {
    RuntimeState* state = RuntimeState::GetInstance();
    m_content = PtzFormBuilder::Named(new QWidget(this), "CPtzFuncSetWidgetEx");
    m_content->resize(324, 445);
    m_content->setStyleSheet(QStringLiteral("QToolButton{\nborder:0px;\n}\n"));
    auto* outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = PtzFormBuilder::Named(new QFrame(m_content), "frame");
    frame->setMinimumWidth(320);
    frame->setMaximumHeight(500);
    frame->setStyleSheet(
        QStringLiteral("QFrame#frame{%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/POP_BKGround"), QStringLiteral("OEMStyle.conf"))));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);

    const PtzFormBuilder make(frame);

    // Line scan and pattern.
    m_lbScanPattern = make.Heading("m_lbScanPattern", "PTZ.LineScan/Pattern");
    column->addWidget(m_lbScanPattern);
    column->addWidget(make.Line());
    auto* scan = PtzFormBuilder::Named(new QWidget(frame), "m_widgetScan_2");
    auto* scanGrid = new QGridLayout(scan);
    // Has to run before the grid is filled: the scan labels and buttons placed below are not
    // created in this method itself. MakePresetFields and MakeTourButtons further down are called
    // early for the same reason.
    MakeScanWidgets(make);
    scanGrid->addWidget(m_lbLineScan, 0, 0);
    scanGrid->addWidget(m_btnSetLeft, 0, 1);
    scanGrid->addWidget(m_btnSetRignt, 0, 2);
    scanGrid->setRowMinimumHeight(1, 4);
    scanGrid->addWidget(m_lbPattern, 2, 0);
    scanGrid->addWidget(m_btnStartSet, 2, 1);
    scanGrid->addWidget(m_btnStopSet, 2, 2);
    column->addWidget(scan);

    // Presets.
    m_lbPreset = FixedTitle(frame, "m_lbPreset", "PTZ.Preset");
    column->addWidget(m_lbPreset);
    m_widgetPreset = PtzFormBuilder::Named(new QWidget(frame), "m_widgetPreset");
    auto* presetGrid = new QGridLayout(m_widgetPreset);
    MakePresetFields(make, m_widgetPreset);
    m_btnDelPoint = make.Button("m_btnDelPoint", "PTZ.Del");
    presetGrid->addWidget(m_lbPointNum, 0, 0);
    presetGrid->addWidget(m_spinPoint, 0, 1);
    presetGrid->addWidget(m_lbPointName, 1, 0);
    presetGrid->addWidget(m_editName, 1, 1);
    auto* presetButtons = new QHBoxLayout;
    presetButtons->addStretch();
    presetButtons->addWidget(m_btnAddPoint);
    presetButtons->addWidget(m_btnDelPoint);
    presetGrid->addLayout(presetButtons, 2, 0, 1, 2);
    column->addWidget(m_widgetPreset);

    // Tours.
    m_lbTour = FixedTitle(frame, "m_lbTour", "PTZ.Cruising");
    column->addWidget(m_lbTour);
    m_widgetTrace = PtzFormBuilder::Named(new QWidget(frame), "m_widgetTrace");
    auto* traceGrid = new QGridLayout(m_widgetTrace);
    m_lbTraceNm = make.Label("m_lbTraceNm", "PTZ.Tour NO.");
    m_spinTrace = make.Spin("m_spinTrace", 1, 8, 1);
    m_lbPointNum2 = make.Label("m_lbPointNum2", "PTZ.Preset");
    m_spinPoint2 = make.Spin("m_spinPoint2", 1, 255, 1);
    m_lbTime = make.Label("m_lbTime", "PTZ.StayTime");
    m_editName_2 = PtzFormBuilder::Named(new QLineEdit(QStringLiteral("1"), m_widgetTrace), "m_editName_2");
    m_lbSpeed = make.Label("m_lbSpeed", "PTZ.Speed");
    m_editSpeed = PtzFormBuilder::Named(new QLineEdit(QStringLiteral("1"), m_widgetTrace), "m_editSpeed");
    m_tableTrace = PtzFormBuilder::Named(new QTableWidget(m_widgetTrace), "m_tableTrace");
    // The order of the headings must match the kCol enum, because rows are written in this order
    // and read back by those column numbers.
    SetUpPtzTable(m_tableTrace,
                  {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.StayTime"), QStringLiteral("PTZ.Speed"),
                   QStringLiteral("PTZ.Point_No")},
                  {100, 100, 100, 0});
    // Hidden from the operator but still filled: a row click and RemoveTourRows read the point's
    // index from this column.
    m_tableTrace->setColumnHidden(kColIndex, true);
    MakeTourButtons(make);
    traceGrid->addWidget(m_lbTraceNm, 0, 0);
    traceGrid->addWidget(m_spinTrace, 0, 1);
    traceGrid->addWidget(m_lbPointNum2, 1, 0);
    traceGrid->addWidget(m_spinPoint2, 1, 1);
    traceGrid->addWidget(m_lbTime, 2, 0);
    traceGrid->addWidget(m_editName_2, 2, 1);
    traceGrid->addWidget(m_lbSpeed, 3, 0);
    traceGrid->addWidget(m_editSpeed, 3, 1);
    traceGrid->addWidget(m_tableTrace, 4, 0, 1, 2);
    auto* traceButtons = new QHBoxLayout;
    traceButtons->addStretch();
    traceButtons->addWidget(m_btnClear);
    traceButtons->addWidget(m_btnAddPoint_2);
    traceButtons->addWidget(m_btnDelPoint_2);
    traceGrid->addLayout(traceButtons, 5, 0, 1, 2);
    column->addWidget(m_widgetTrace);
    column->addStretch();

    ContentLayout()->addWidget(m_content);
}

void CPtzFuncSetWidgetEx::Init(int pane, int deviceId, int channel) {
    // The target is set first, since the key, the maker and the request below are all taken from
    // it.
    m_target.Set(pane, deviceId, channel);
    // Asked before RefreshTourTable reads the store, so the answer cannot be influenced by that
    // read.
    const bool toursHeld = DataCenter::GetInstance()->HasTours(m_target.Key());
    m_nFac = m_target.Maker();
    const bool tours = m_nFac == kTourMakerA || m_nFac == kTourMakerB;
    m_lbTime->hide();
    m_editName_2->hide();
    if (tours) {
        RefreshTourTable(m_spinTrace->value());
        // The table already shows what the store has. When the store held no tours, they are
        // requested here, and the accepted answer fills the table through ApplyPtzResponse.
        if (!toursHeld) {
            CommandMessage request = m_target.Request(kReadTours);
            PtzSetupTarget::Post(&request);
        }
    }
    // Shown for makers 4 and 6 and hidden for the others. This also brings back the stay time
    // label and field hidden above.
    for (QWidget* w :
         {static_cast<QWidget*>(m_lbSpeed), static_cast<QWidget*>(m_editSpeed), static_cast<QWidget*>(m_tableTrace),
          static_cast<QWidget*>(m_lbTime), static_cast<QWidget*>(m_editName_2)})
        w->setVisible(tours);
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddpoint() {
    CommandMessage request = PresetRequest(kSetPreset);
    // The form has no speed or stay field for presets, those below belong to tour points, so fixed
    // values go along.
    request.param2 = kPresetSpeed;
    request.param3 = kPresetStay;
    m_target.PostIfLive(&request);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelpoint() {
    CommandMessage request = PresetRequest(kDeletePreset);
    m_target.PostIfLive(&request);
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint() {
    CommandMessage request = m_target.Request(kAddTourPoint);
    request.param2 = m_spinTrace->value();
    request.param3 = m_spinPoint2->value();
    // ApplyPtzResponse builds the new row from these same parameters: 3 preset, 7 stay time, 8
    // speed, 9 index. A change here has to be made there too.
    request.param7 = FieldValue(m_editName_2);
    request.param8 = FieldValue(m_editSpeed);
    // Indexes count from 0, so the row count is the next free one at the end: with three points in
    // the table the new one gets 3.
    request.param9 = m_tableTrace->rowCount();
    m_target.PostIfLive(&request);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint() {
    // For this maker the selected index must belong to the last row. With 4 rows, index 3 passes
    // because 3 + 1 is 4, while index 1 brings up the tip and nothing is sent.
    if (m_nFac == kLastPointMaker && m_nSelIndex + 1 != m_tableTrace->rowCount()) {
        TipsDlg tip(this);
        tip.ShowTip(PtzFormBuilder::Text("Tip.Error,You can only delete the last point!"),
                    PtzFormBuilder::Text("Prompt"), true, 0);
        return;
    }
    CommandMessage request = m_target.Request(kDeleteTourPoint);
    request.param2 = m_spinTrace->value();
    request.param3 = m_spinPoint2->value();
    // The index comes from the selection and the preset from the spin box. A row click sets both,
    // so together they name the clicked point.
    request.param9 = m_nSelIndex;
    m_target.PostIfLive(&request);
}

// Copies the clicked row into the fields, ready for a deletion or for adding a similar point. A
// cell without an item leaves its field as it was.
void CPtzFuncSetWidgetEx::slot_OnListSelected(int row, int /*column*/) {
    if (const QTableWidgetItem* item = m_tableTrace->item(row, kColPreset))
        m_spinPoint2->setValue(item->text().toInt());
    if (const QTableWidgetItem* item = m_tableTrace->item(row, kColStay))
        m_editName_2->setText(item->text());
    if (const QTableWidgetItem* item = m_tableTrace->item(row, kColSpeed))
        m_editSpeed->setText(item->text());
    if (const QTableWidgetItem* item = m_tableTrace->item(row, kColIndex))
        m_nSelIndex = item->text().toInt();
}

// Fills the table from the store, not from the device. It is emptied first, as the rows are
// appended and would otherwise appear twice; AddTourRow leaves the last point selected.
void CPtzFuncSetWidgetEx::RefreshTourTable(int tour) {
    ClearTourTable();
    QList<PtzPoint> points;
    DataCenter::GetInstance()->GetTourPointList(m_target.Key(), tour, &points);
    for (const PtzPoint& point : qAsConst(points))
        AddTourRow(point);
}

void CPtzFuncSetWidgetEx::AddTourRow(const PtzPoint& point) {
    AppendPtzRow(m_tableTrace, {QString::number(point.preset), QString::number(point.stay),
                                QString::number(point.speed), QString::number(point.index)});
    // The new point becomes the selected one, so it can be deleted without a click. After index 3
    // is added as the fourth row, the last-point test in slot_OnBtnDelTracepoint passes.
    m_nSelIndex = point.index;
}

void CPtzFuncSetWidgetEx::RemoveTourRows(int preset, int pointIndex) {
    // The loop head does not advance: after removeRow the next row moves up to the same number,
    // and stepping on would skip it.
    for (int row = 0; row < m_tableTrace->rowCount();) {
        const bool samePreset = PtzCellNumber(m_tableTrace, row, kColPreset) == preset;
        // An index of -1 stands for every point with this preset, so the loop goes on to the end.
        // Otherwise both preset and index must match, and one row at most is removed.
        if (pointIndex == -1) {
            if (samePreset)
                m_tableTrace->removeRow(row);
            else
                ++row;
            continue;
        }
        if (samePreset && PtzCellNumber(m_tableTrace, row, kColIndex) == pointIndex) {
            m_tableTrace->removeRow(row);
            // The selection moves to the point before. When index 3 of four rows goes, 2 is
            // selected with three rows left, so the new last point can be deleted next.
            m_nSelIndex = pointIndex - 1;
            return;
        }
        ++row;
    }
}

void CPtzFuncSetWidgetEx::ClearTourTable() {
    // Setting the row count to 0 keeps the columns and headings, which QTableWidget::clear() would
    // not do for the headings.
    m_tableTrace->setRowCount(0);
}

void CPtzFuncSetWidgetEx::ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer) {
    // The tour now chosen in the spin box is passed along with both messages, and m_target decides
    // from them whether the answer is used here. Past this point only the request is read.
    if (!m_target.Accepts(request, answer, m_spinTrace->value()))
        return;
    switch (request.code) {
    case kReadTours:
        // The rows come from the store, so the tours read must have been put there before this
        // answer is handled.
        RefreshTourTable(m_spinTrace->value());
        break;
    case kAddTourPoint: {
        PtzPoint point{};
        point.preset = uint8_t(request.param3);
        point.index = uint8_t(request.param9);
        point.speed = uint8_t(request.param8);
        point.stay = uint8_t(request.param7);
        AddTourRow(point);
        break;
    }
    case kDeleteTourPoint:
        // The same two values the delete slot sent, so the row removed is the one that was asked
        // for, even if the operator has since clicked another.
        RemoveTourRows(request.param3, request.param9);
        break;
    case kClearTour:
        ClearTourTable();
        break;
    default: // the preset answers change nothing here
        break;
    }
}
