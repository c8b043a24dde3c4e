/*
 * Builds the dialog's two pages, fills their tables from the store and edits them row by row as
 * answers arrive. Init picks the camera, shows what the store holds and asks the device for the
 * rest. The button slots only post requests; ApplyPtzResponse later changes the tables, reading
 * the values back from the request, so the parameter each slot fills must match the one read
 * there. The preset number, kept as cell text, is the key that links the preset table, the point
 * combo and the tour table.
 */
#include "CPtzFunctionSetWidget.h"

#include "CEladticTitle.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "PtzFormBuilder.h"
#include "PtzNameEdit.h"
#include "PtzSetupTable.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {
// The maker whose devices keep no tours the dialog can show.
constexpr int kPresetOnlyMaker = 1;
// Preset table columns.
enum { kColNumber, kColName, kColStay, kColSpeed };

// A preset's name as the tables show it: the name, or the number when it has none.
QString ShownName(const PtzPoint& point) {
    // The name array may be full with no terminator, so qstrnlen stops at its size. Preset 7 with
    // no name is shown as 7.
    const QString name = QString::fromUtf8(point.name, int(qstrnlen(point.name, sizeof point.name)));
    return name.isEmpty() ? QString::number(point.preset) : name;
}
} // namespace

CPtzFunctionSetWidget::CPtzFunctionSetWidget(QWidget* parent) : PtzSetupDialog(parent) {
    // SetupForm comes first because the page switch and the connections below use widgets that are
    // null until then. The switch then leaves just the preset page showing.
    SetupForm();
    slot_OnBtnPreset();

    ConnectSharedWidgets();
    connect(m_tablePoint, &QTableWidget::cellClicked, this, &CPtzFunctionSetWidget::slot_OnTablePointListSel);
    connect(m_lbPreset, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnPreset);
    connect(m_lbTour, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnTour);
}

CPtzFunctionSetWidget::~CPtzFunctionSetWidget() = default;

void CPtzFunctionSetWidget::SetupForm() {
    // The # selector in the style sheet matches by object name, so both strings must stay the
    // same.
    m_back = PtzFormBuilder::Named(new QWidget(this), "CPtzFunctionSetWidgetback");
    m_back->setStyleSheet(QStringLiteral("#CPtzFunctionSetWidgetback{background:rgba(0,0,0,0)}"));
    m_back->resize(561, 400);
    m_back->setMaximumHeight(400);
    auto* outer = new QVBoxLayout(m_back);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = PtzFormBuilder::Named(new QFrame(m_back), "frame");
    // QLabel and QTableWidget derive from QFrame; without #frame in the selector the border and
    // gradient would reach the ones inside this frame too.
    frame->setStyleSheet(
        QStringLiteral("QFrame#frame{border-bottom:1px solid rgb(176,176,176);background:qlineargradient("
                       "x1:0,y1:0,x2:0,y2:1,stop:0 rgb(253,253,253),stop:1 rgb(230,230,230));}"));
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);

    const PtzFormBuilder make(frame);
    auto titleRow = [&](CEladticTitle* title) {
        auto* row = new QHBoxLayout;
        row->addWidget(title);
        row->addWidget(make.Line(), 1);
        column->addLayout(row);
    };

    // (1) Line scan and pattern.
    auto* heading = new QHBoxLayout;
    m_lbScanPattern = make.Heading("m_lbScanPattern", "PTZ.LineScan/Pattern");
    heading->addWidget(m_lbScanPattern);
    heading->addWidget(make.Line(), 1);
    column->addLayout(heading);
    m_widgetScan = PtzFormBuilder::Named(new QWidget(frame), "m_widgetScan");
    auto* scanRow = new QGridLayout(m_widgetScan);
    MakeScanWidgets(make);
    scanRow->addWidget(m_lbLineScan, 0, 0);
    scanRow->addWidget(m_btnSetLeft, 0, 1);
    scanRow->addWidget(m_btnSetRignt, 0, 2);
    // Column 3 holds nothing and is the gap between the line-scan and pattern groups; the stretch
    // in column 7 takes the spare width, so the buttons stay at the left.
    scanRow->setColumnMinimumWidth(3, 20);
    scanRow->addWidget(m_lbPattern, 0, 4);
    scanRow->addWidget(m_btnStartSet, 0, 5);
    scanRow->addWidget(m_btnStopSet, 0, 6);
    scanRow->setColumnStretch(7, 1);
    column->addWidget(m_widgetScan);

    // (2) Presets.
    m_lbPreset = make.Title("m_lbPreset", "PTZ.Preset");
    titleRow(m_lbPreset);
    m_widgetPreset = PtzFormBuilder::Named(new QWidget(frame), "m_widgetPreset");
    auto* presetGrid = new QGridLayout(m_widgetPreset);
    MakePresetFields(make, frame);
    m_lbSpeed = make.Label("m_lbSpeed", "PTZ.Speed");
    m_spinSpeed = make.Spin("m_spinSpeed", 1, 15, 5);
    m_lbTime = make.Label("m_lbTime", "PTZ.StayTime");
    // ApplyPtzResponse stores the stay time in a uint8_t, which 255 just fits; with a larger limit
    // 256 would come back as 0.
    m_spinTime = make.Spin("m_spinTime", 1, 255, 10);
    m_btnDelPoint = make.Button("m_btnDelPoint", "PTZ.Del");
    m_tablePoint = PtzFormBuilder::Named(new QTableWidget(frame), "m_tablePoint");
    // The headings follow the order of the kCol constants and of the texts in SetPresetRow; change
    // all three together.
    SetUpPtzTable(m_tablePoint,
                  {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.PointName"), QStringLiteral("PTZ.StayTime"),
                   QStringLiteral("PTZ.Speed")},
                  {150, 150, 100, 100});
    presetGrid->addWidget(m_lbPointNum, 0, 0);
    presetGrid->addWidget(m_spinPoint, 0, 1);
    presetGrid->addWidget(m_lbPointName, 0, 2);
    presetGrid->addWidget(m_editName, 0, 3);
    presetGrid->addWidget(m_btnAddPoint, 0, 4);
    presetGrid->addWidget(m_lbSpeed, 1, 0);
    presetGrid->addWidget(m_spinSpeed, 1, 1);
    presetGrid->addWidget(m_lbTime, 1, 2);
    presetGrid->addWidget(m_spinTime, 1, 3);
    presetGrid->addWidget(m_btnDelPoint, 1, 4);
    presetGrid->addWidget(m_tablePoint, 2, 0, 1, 5);
    column->addWidget(m_widgetPreset);

    // (3) Tours.
    m_lbTour = make.Title("m_lbTour", "PTZ.Cruising");
    titleRow(m_lbTour);
    m_widgetTrace = PtzFormBuilder::Named(new QWidget(frame), "m_widgetTrace");
    auto* traceColumn = new QVBoxLayout(m_widgetTrace);
    auto* traceRow = new QHBoxLayout;
    m_lbTraceNm = make.Label("m_lbTraceNm", "PTZ.Tour NO.");
    m_spinTrace = make.Spin("m_spinTrace", 1, 8, 1);
    m_lbPointNum2 = make.Label("m_lbPointNum2", "PTZ.Point No.");
    // Left empty here: SetPresetRow adds a number for each new preset row and RemovePreset takes
    // it out.
    m_cmbPointNum = PtzFormBuilder::Named(new QComboBox(frame), "m_cmbPointNum");
    // The casts give the braced list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(m_lbTraceNm), static_cast<QWidget*>(m_spinTrace),
                       static_cast<QWidget*>(m_lbPointNum2), static_cast<QWidget*>(m_cmbPointNum)})
        traceRow->addWidget(w);
    traceRow->addStretch();
    auto* buttonRow = new QHBoxLayout;
    MakeTourButtons(make);
    buttonRow->addWidget(m_btnClear);
    buttonRow->addWidget(m_btnAddPoint_2);
    buttonRow->addWidget(m_btnDelPoint_2);
    buttonRow->addStretch();
    m_tableTrace = PtzFormBuilder::Named(new QTableWidget(frame), "m_tableTrace");
    SetUpPtzTable(m_tableTrace, {QStringLiteral("PTZ.Point No."), QStringLiteral("PTZ.PointName"), QString()},
                  {100, 100});
    traceColumn->addLayout(traceRow);
    traceColumn->addLayout(buttonRow);
    traceColumn->addWidget(m_tableTrace);
    column->addWidget(m_widgetTrace);

    ContentLayout()->addWidget(m_back);
}

void CPtzFunctionSetWidget::Init(int pane, int deviceId, int channel) {
    // The target is set before anything else, since the store key, the maker and the requests
    // below all come from it.
    m_target.Set(pane, deviceId, channel);
    DataCenter* store = DataCenter::GetInstance();
    // When the store lacks presets or tours, the tables are still drawn at once from what it
    // returns, and the read requests below bring an answer that makes ApplyPtzResponse draw them
    // again.
    const bool presetsHeld = store->HasPresets(m_target.Key());
    const bool toursHeld = store->HasTours(m_target.Key());
    RefreshPresetTable();
    // The dialog may still be on the tour page from an earlier camera, and slot_OnBtnTour only
    // refuses to open that page; it does not leave it.
    if (m_target.Maker() == kPresetOnlyMaker)
        slot_OnBtnPreset();
    if (!presetsHeld) {
        CommandMessage request = m_target.Request(kReadPresets);
        PtzSetupTarget::Post(&request);
    }
    RefreshTourTable(m_spinTrace->value());
    if (!toursHeld) {
        CommandMessage request = m_target.Request(kReadTours);
        PtzSetupTarget::Post(&request);
    }
}

void CPtzFunctionSetWidget::slot_OnBtnAddpoint() {
    CommandMessage request = PresetRequest(kSetPreset);
    // ApplyPtzResponse takes the speed from param2 and the stay time from param3 to build the row,
    // so the order here must match.
    request.param2 = m_spinSpeed->value();
    request.param3 = m_spinTime->value();
    m_target.PostIfLive(&request);
}

void CPtzFunctionSetWidget::slot_OnBtnDelpoint() {
    CommandMessage request = m_target.Request(kDeletePreset);
    // The number travels in param7, where ApplyPtzResponse picks it up for RemovePreset.
    request.param7 = m_spinPoint->value();
    m_target.PostIfLive(&request);
}

void CPtzFunctionSetWidget::slot_OnBtnAddTracepoint() {
    if (!m_target.PaneShowsLive())
        return;
    // A tour the table cannot show whole takes no further point from here.
    QList<PtzPoint> points;
    if (DataCenter::GetInstance()->GetTourPointList(m_target.Key(), m_spinTrace->value(), &points) >= kPtzMaxTourPoints)
        return;
    CommandMessage request = m_target.Request(kAddTourPoint);
    request.param2 = m_spinTrace->value();
    // The combo's text is the preset number itself. An empty combo yields 0, for which
    // ApplyPtzResponse adds no row.
    request.param3 = m_cmbPointNum->currentText().toInt();
    PtzSetupTarget::Post(&request);
}

void CPtzFunctionSetWidget::slot_OnBtnDelTracepoint() {
    if (!m_target.PaneShowsLive())
        return;
    // With no row selected currentRow is -1, item returns null and nothing is sent.
    const QTableWidgetItem* item = m_tableTrace->item(m_tableTrace->currentRow(), 0);
    if (!item)
        return;
    CommandMessage request = m_target.Request(kDeleteTourPoint);
    request.param2 = m_spinTrace->value();
    // Column 0 is the preset number, not the position in the tour.
    request.param3 = item->text().toInt();
    PtzSetupTarget::Post(&request);
}

// Copies the clicked row into the number and name fields, ready to be changed or deleted. The name
// is the shown one, so an unnamed preset 7 puts 7 in both.
void CPtzFunctionSetWidget::slot_OnTablePointListSel(int row, int /*column*/) {
    const QTableWidgetItem* number = m_tablePoint->item(row, kColNumber);
    const QTableWidgetItem* name = m_tablePoint->item(row, kColName);
    if (!number || !name)
        return;
    m_spinPoint->setValue(number->text().toInt());
    m_editName->setText(name->text());
}

void CPtzFunctionSetWidget::slot_OnBtnPreset() {
    // Both states are set outright, because a click on the title of the open page has already
    // toggled it off.
    m_lbPreset->setChecked(true);
    m_lbTour->setChecked(false);
    m_widgetTrace->hide();
    m_widgetPreset->show();
}

void CPtzFunctionSetWidget::slot_OnBtnTour() {
    const int maker = m_target.Maker();
    // A negative maker number is refused as well as maker 1. isHidden tells whether the page
    // itself was hidden, whatever the state of the dialog around it, so the title gets unchecked
    // when the preset page is the open one.
    if (maker < 0 || maker == kPresetOnlyMaker) {
        // The title toggled itself on the click; it goes back to the page that stays.
        m_lbTour->setChecked(!m_widgetTrace->isHidden());
        return;
    }
    m_lbTour->setChecked(true);
    m_lbPreset->setChecked(false);
    m_widgetPreset->hide();
    m_widgetTrace->show();
}

void CPtzFunctionSetWidget::RefreshPresetTable() {
    // Table and combo are emptied together because SetPresetRow fills both; a number left in only
    // one of them would break their match.
    m_tablePoint->setRowCount(0);
    m_cmbPointNum->clear();
    // The list is zeroed before the call, so if nothing is written the count is 0 and the table
    // stays empty.
    auto list = std::make_unique<PtzPresetList>();
    *list = PtzPresetList{};
    DataCenter::GetInstance()->GetPresets(m_target.Key(), list.get());
    // Keeps the loop within kPtzMaxPresets entries: a count below 0 becomes 0, a larger one is cut
    // to the maximum.
    const int count = qBound(0, int(list->count), int(kPtzMaxPresets));
    for (int i = 0; i < count; ++i)
        SetPresetRow(list->points[i]);
}

// Updates the row that has this preset number, or appends one. Saving preset 4 twice therefore
// leaves one row with the later name, stay time and speed.
void CPtzFunctionSetWidget::SetPresetRow(const PtzPoint& point) {
    const QStringList texts = {QString::number(point.preset), ShownName(point), QString::number(point.stay),
                               QString::number(point.speed)};
    bool matched = false;
    for (int row = 0; row < m_tablePoint->rowCount(); ++row) {
        if (PtzCellNumber(m_tablePoint, row, kColNumber) != point.preset)
            continue;
        matched = true;
        // The number cell already matches and is left alone; setItem deletes the item it replaces.
        for (int column = kColName; column <= kColSpeed; ++column)
            m_tablePoint->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    if (matched)
        return;
    AppendPtzRow(m_tablePoint, texts);
    // Reached only for a new number, so the combo lists each preset once, which RemovePreset
    // relies on.
    m_cmbPointNum->addItem(texts[kColNumber]);
}

void CPtzFunctionSetWidget::RefreshTourTable(int tour) {
    m_tableTrace->setRowCount(0);
    DataCenter* store = DataCenter::GetInstance();
    auto points = std::make_unique<PtzTour>();
    *points = PtzTour{};
    store->GetTourPoints(m_target.Key(), tour, points.get());
    const int count = qMin(int(points->pointCount), int(kPtzMaxTourPoints));
    for (int i = 0; i < count; ++i) {
        PtzPoint preset{};
        // A tour point is looked up by its preset number to get the name, and one whose preset is
        // not found gets no row. Points 3, 9, 3 with 9 unknown give two rows, both for 3.
        if (store->FindPreset(m_target.Key(), points->points[i].preset, &preset))
            AddTourRow(preset);
    }
}

void CPtzFunctionSetWidget::AddTourRow(const PtzPoint& point) {
    // Appends without looking for the number first, since a tour may visit the same preset more
    // than once.
    AppendPtzRow(m_tableTrace, {QString::number(point.preset), ShownName(point)});
}

void CPtzFunctionSetWidget::RemoveTourRows(int preset) {
    // The row index moves on only when nothing was removed, because removeRow shifts the next row
    // into its place. For rows 4, 4, 6 and preset 4, index 0 is removed twice, then 6 is kept.
    for (int row = 0; row < m_tableTrace->rowCount();) {
        if (PtzCellNumber(m_tableTrace, row, 0) == preset)
            m_tableTrace->removeRow(row);
        else
            ++row;
    }
}

void CPtzFunctionSetWidget::RemovePreset(int preset) {
    for (int row = 0; row < m_tablePoint->rowCount(); ++row) {
        if (PtzCellNumber(m_tablePoint, row, kColNumber) == preset) {
            // One removal is enough, as SetPresetRow keeps a single row for each number.
            m_tablePoint->removeRow(row);
            break;
        }
    }
    // findText matches the whole text by default, so deleting 1 does not take out 10; it returns
    // -1 when the number is absent.
    const int item = m_cmbPointNum->findText(QString::number(preset));
    if (item >= 0)
        m_cmbPointNum->removeItem(item);
    // The tour on screen loses its rows for this preset too.
    RemoveTourRows(preset);
}

void CPtzFunctionSetWidget::ApplyPtzResponse(const CommandMessage& request, const CommandMessage& answer) {
    // The tour number on screen goes into the check. After it only the request is used, as it
    // carries the values that were asked for.
    if (!m_target.Accepts(request, answer, m_spinTrace->value()))
        return;
    switch (request.code) {
    case kReadPresets:
        // Redrawn from the store, not from the answer, so the store must have taken in the new
        // list before this call.
        RefreshPresetTable();
        break;
    case kSetPreset: {
        PtzPoint point{};
        point.channel = uint8_t(request.param1);
        point.preset = uint8_t(request.param7);
        point.speed = uint8_t(request.param2);
        point.stay = uint8_t(request.param3);
        // The text is measured up to its array size, so a text that fills it without a terminator
        // is not read past its end.
        PtzNameEdit::CopyUtf8(QString::fromUtf8(request.text, int(qstrnlen(request.text, sizeof request.text))),
                              point.name, sizeof point.name);
        SetPresetRow(point);
        break;
    }
    case kDeletePreset:
        RemovePreset(request.param7);
        break;
    case kReadTours:
        RefreshTourTable(m_spinTrace->value());
        break;
    case kAddTourPoint: {
        PtzPoint preset{};
        // Number 0 and presets the store cannot find add no row, as in RefreshTourTable.
        if (request.param3 != 0 && DataCenter::GetInstance()->FindPreset(m_target.Key(), request.param3, &preset))
            AddTourRow(preset);
        break;
    }
    case kDeleteTourPoint:
        RemoveTourRows(request.param3);
        break;
    case kClearTour:
        m_tableTrace->setRowCount(0);
        break;
    default:
        break;
    }
}
