/*
 * Lists the records a search found and passes the chosen ones on to be played or downloaded.
 * slot_InsertRecords copies a result into the device's or the local vector, and FillTable makes
 * the rows, which hold only an index into the vector that m_rows points to; Entry leads from a row
 * back to its record. That vector must therefore not change while rows refer to it. m_source, 0
 * for the device and 1 for the local index, decides the labels and whether downloading is offered.
 * Playing goes out by sig_startfilePlayback, downloads go to m_sink.
 */
#include "CSearchResultFrame.h"

#include "CInitLanguage.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CSplitter.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DownloadTaskRecord.h"
#include "FormWidgets.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

namespace {

constexpr int kEntryRole = Qt::UserRole; // index of the row's record in the frame's copy
// The top frame's least width of 654 and the layout's margins of 9 on either side make up the 672.
constexpr int kContentWidth = 672;
constexpr int kContentHeight = 546;

// Scrolls the window's contents when the window is made smaller than they are; asks for their whole
// least size, so that the window opens at it.
class ContentScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Before a widget is set there is nothing to measure, so the base class answers. With the
    // frame switched off, as SetupForm does, the hint is exactly the contents' least size, 672 by
    // 546.
    QSize sizeHint() const override {
        return widget() ? widget()->minimumSize() + QSize(2 * frameWidth(), 2 * frameWidth()) : QScrollArea::sizeHint();
    }
};

// A null key leaves the label empty, for texts that are only known once a search has run.
QLabel* NamedLabel(QWidget* parent, const char* name, const char* key) {
    auto* label = Named<QLabel>(parent, name);
    if (key)
        label->setText(LanguageText(key));
    return label;
}

} // namespace

CSearchResultFrame::CSearchResultFrame(QWidget* parent, TaskSink sink) : CTitleDialog(parent), m_sink(std::move(sink)) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);
    // Without a sink of the caller's, tasks go to the parent page. The parent is looked up at each
    // call; if it is not a playback page the answer is false, and slot_btnDown deletes the task.
    if (!m_sink) {
        m_sink = [this](DownloadTaskRecord* task) {
            auto* page = qobject_cast<CPlayBackDlg*>(parentWidget());
            return page && page->AddDownloadTask(task);
        };
    }
    // The texts are fetched before SetupForm, which already shows m_textDevice as the source.
    m_textDevice = LanguageText("Playback.Query Device");
    m_textLocal = LanguageText("Playback.Query Local");
    m_textPrompt = LanguageText("System.Prompt");
    m_textSelect = LanguageText("Tip.Please select one record!");
    m_textQueued = LanguageText("Tip.Insert to the download list!");
    SetupForm();
}

CSearchResultFrame::~CSearchResultFrame() = default;

void CSearchResultFrame::SetupForm() {
    RuntimeState* state = RuntimeState::GetInstance();
    const QString oemStyle = QStringLiteral("OEMStyle.conf");

    m_content = Named<QWidget>(this, "CSearchResultFrame");
    m_content->resize(kContentWidth, kContentHeight);
    m_content->setMinimumSize(kContentWidth, kContentHeight);
    // The selector names this one widget by its object name, so the background is not passed on to
    // the widgets inside it. The name set above and the one in the style must stay the same.
    m_content->setStyleSheet(QStringLiteral("QWidget#CSearchResultFrame{%1}")
                                 .arg(state->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), oemStyle)));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(9, 9, 9, 9);

    m_lbSearch = NamedLabel(m_content, "m_lbSearch", "Playback.Query Condition");
    QFont bold = m_lbSearch->font();
    bold.setPointSize(10);
    bold.setBold(true);
    m_lbSearch->setFont(bold);
    layout->addWidget(m_lbSearch);

    auto* top = Named<QFrame>(m_content, "top");
    top->setMinimumSize(654, 56);
    auto* grid = new QGridLayout(top);
    m_lbSearchSource = NamedLabel(top, "m_lbSearchSource", "Playback.Query Source:");
    m_lbSource = NamedLabel(top, "m_lbSource", nullptr);
    m_lbSource->setText(m_textDevice);
    m_lbSearchChn = NamedLabel(top, "m_lbSearchChn", "Playback.Query Channel:");
    m_lbChannel = NamedLabel(top, "m_lbChannel", nullptr);
    m_lbSearchTime = NamedLabel(top, "m_lbSearchTime", "Playback.Query Time:");
    m_lbTime = NamedLabel(top, "m_lbTime", nullptr);
    grid->addWidget(m_lbSearchSource, 0, 0);
    grid->addWidget(m_lbSource, 0, 1);
    grid->addWidget(m_lbSearchChn, 1, 0);
    grid->addWidget(m_lbChannel, 1, 1);
    grid->addWidget(m_lbSearchTime, 2, 0);
    grid->addWidget(m_lbTime, 2, 1);
    // Each row names the member that is to receive the button, so the loop can make, skin and
    // place all three alike and store the pointer through it.
    const struct {
        CPictureButton** button;
        const char* name;
        const char* key;
        bool checkable;
    } buttons[] = {{&m_btnSelAll, "m_btnSelAll", "Playback.Sel All", true},
                   {&m_btnPlayAll, "m_btnPlayAll", "Playback.Play Selected", false},
                   {&m_btnDownLoad, "m_btnDownLoad", "Playback.Down Selected", false}};
    // Columns 0 and 1 hold the labels, so the buttons stand in columns 2, 3 and 4, in line with
    // the query time.
    int column = 2;
    for (const auto& b : buttons) {
        CPictureButton* button = Named<CPictureButton>(top, b.name);
        button->setCheckable(b.checkable);
        button->setMinimumSize(72, 20);
        button->setText(LanguageText(b.key));
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
        grid->addWidget(button, 2, column++);
        *b.button = button;
    }
    layout->addWidget(top);

    auto* line = Named<QFrame>(m_content, "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    scrollArea = Named<QScrollArea>(m_content, "scrollArea");
    scrollArea->setWidgetResizable(true);
    scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea#scrollArea{border:1px solid grey;border-top:0px;border-radius:3px;}"));
    // The header labels and the table share this one widget, so they scroll sideways together and
    // stay in line.
    bottom = Named<QWidget>(scrollArea, "bottom");
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setSpacing(0);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = Named<CSplitter>(bottom, "m_splitter");
    m_splitter->setMinimumHeight(19);
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(state->GetStyleValue(QStringLiteral("/MultiView/ListHead_Split"), oemStyle));
    m_headerNO = NamedLabel(m_splitter, "m_headerNO", "Playback.No");
    m_headerNO->setMinimumWidth(65);
    m_headerFile = NamedLabel(m_splitter, "m_headerFile", "Playback.File");
    m_headerPlay = NamedLabel(m_splitter, "m_headerPlay", "Playback.Play");
    m_headerPlay->setMinimumWidth(100);
    m_splitter->addWidget(m_headerNO);
    m_splitter->addWidget(m_headerFile);
    m_splitter->addWidget(m_headerPlay);
    // The file column, at index 1, is the one that takes up spare width.
    m_splitter->setStretchFactor(1, 1);
    bottomLayout->addWidget(m_splitter);
    m_tableWidget = Named<QTableWidget>(bottom, "m_tableWidget");
    m_tableWidget->setColumnCount(3);
    m_tableWidget->setColumnWidth(0, 50);
    // The labels in the splitter serve as the heading, so the table's own headers are hidden.
    m_tableWidget->horizontalHeader()->hide();
    m_tableWidget->verticalHeader()->hide();
    m_tableWidget->setFocusPolicy(Qt::NoFocus);
    m_tableWidget->setAlternatingRowColors(true);
    m_tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bottomLayout->addWidget(m_tableWidget, 1);
    scrollArea->setWidget(bottom);
    layout->addWidget(scrollArea, 1);

    // The window may be made smaller than its contents (a small screen, a window manager that does not
    // keep to its least size): they scroll, so the links and buttons stay within reach.
    auto* contentScroll = new ContentScroll(this);
    contentScroll->setObjectName(QStringLiteral("m_contentScroll"));
    contentScroll->setFrameShape(QFrame::NoFrame);
    // The contents grow with the window, but not below their least size; under that the scroll
    // bars appear.
    contentScroll->setWidgetResizable(true);
    contentScroll->setWidget(m_content);
    ContentLayout()->addWidget(contentScroll);

    // The clicked signal carries the button's checked state, so the same button checks the rows
    // and unchecks them again.
    connect(m_btnSelAll, &QToolButton::clicked, this, &CSearchResultFrame::slot_onSelectAll);
    connect(m_btnPlayAll, &QToolButton::clicked, this, &CSearchResultFrame::slot_PlayAll);
    connect(m_btnDownLoad, &QToolButton::clicked, this, &CSearchResultFrame::slot_DownAll);
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &CSearchResultFrame::slot_onTableCellClick);
    // resizeHeader has several overloads, so the one matching the splitter's signal has to be
    // named.
    connect(m_splitter, qOverload<int, int>(&QSplitter::splitterMoved), this,
            qOverload<int, int>(&CSearchResultFrame::resizeHeader));
}

void CSearchResultFrame::showEvent(QShowEvent* event) {
    CTitleDialog::showEvent(event);
    if (m_tableWidget->rowCount() > 0)
        FitColumns();
}

void CSearchResultFrame::resizeEvent(QResizeEvent* event) {
    CTitleDialog::resizeEvent(event);
    // A resize before the window is shown is left to showEvent, which fits the columns as soon as
    // there are rows.
    if (isVisible() && m_tableWidget->rowCount() > 0)
        FitColumns();
}

// ---- labels and source ----

void CSearchResultFrame::slot_onSearched(long deviceId, int channel, QString time, int source) {
    if (const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))}) {
        QString name = QString::fromUtf8(device->DevName);
        if (name.isEmpty())
            name = QString::fromUtf8(device->Adress);
        // Channels count from 0 inside the program and from 1 on the screen: channel 2 of a device
        // named Gate reads Gate:3.
        const QString channelText = QStringLiteral("%1:%2").arg(name).arg(channel + 1);
        m_lbChannel->setText(channelText);
        m_lbTime->setText(time);
        // The texts are kept for each source, so that SetQuerySource can bring them back. Another
        // source, such as the -1 from slot_chanelListChange, is shown but not kept.
        if (source == 0)
            m_deviceTexts = {channelText, time};
        else if (source == 1)
            m_localTexts = {channelText, time};
        // setChecked does not send clicked, so the rows keep their checks; only the button starts
        // afresh.
        m_btnSelAll->setChecked(false);
    } else {
        // For an unknown device the labels, the kept texts and m_source stay as they were; only
        // the download button follows the source.
        if (source == 0 || source == 1)
            m_btnDownLoad->setVisible(source == 0);
        return;
    }
    // With another source only the labels change. Further down, the local records are cleared only
    // if the table does not show them, since its rows would otherwise point into an emptied
    // vector.
    if (source != 0 && source != 1)
        return;
    // The window now shows this search's source; a local search that found nothing has no rows to
    // come back to.
    if (source == 1 && m_rows != &m_localRecords)
        m_localRecords.clear();
    m_source = source;
    ShowSourceControls();
}

void CSearchResultFrame::ShowSourceControls() {
    m_lbSource->setText(m_source == 0 ? m_textDevice : m_textLocal);
    m_btnDownLoad->setVisible(m_source == 0);
}

void CSearchResultFrame::slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int) {
    const QString format = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    // The source -1 makes this a change of the labels alone.
    slot_onSearched(deviceId, channel, QStringLiteral("%1-%2").arg(start.toString(format), end.toString(format)), -1);
}

void CSearchResultFrame::SetQuerySource(int source) {
    // Nothing is filled again when the source stays the same, so the rows and their checks
    // survive.
    if (source == m_source)
        return;
    m_source = source;
    ShowSourceControls();
    if (source == 0) {
        m_lbChannel->setText(m_deviceTexts.channel);
        m_lbTime->setText(m_deviceTexts.time);
        // Device rows are not refilled from m_deviceRecords here: the table is emptied and the
        // signal tells that the device's result is wanted. Local rows, below, come straight from
        // the kept copy.
        FillTable(nullptr, true);
        emit sig_ShowDevQueryResult();
    } else if (source == 1) {
        m_lbChannel->setText(m_localTexts.channel);
        m_lbTime->setText(m_localTexts.time);
        FillTable(&m_localRecords, false);
    }
}

// ---- rows ----

void CSearchResultFrame::slot_InsertRecords(RQ_Record_Result_Info result) {
    // An empty result changes nothing: the rows and the source shown before stay.
    if (result.nCount < 1 || !result.pRecords)
        return;
    // The first record decides for the whole result whether it is local.
    const bool local = result.pRecords[0].localFlag != 0;
    m_source = local ? 1 : 0;
    ShowSourceControls();
    std::vector<RecordFileEntry>& copy = local ? m_localRecords : m_deviceRecords;
    // The rows of a previous fill may refer to this copy: they go before it is replaced.
    FillTable(nullptr, !local);
    try {
        // Copying makes the rows independent of the caller's array. If memory runs out, the copy
        // is emptied and the table shows no rows, instead of the exception leaving the slot.
        copy.assign(result.pRecords, result.pRecords + result.nCount);
    } catch (const std::bad_alloc&) {
        copy.clear();
    }
    FillTable(&copy, !local);
}

void CSearchResultFrame::slot_ClearResult() {
    // Only the rows go; both copies stay, so local records can be shown again by SetQuerySource.
    FillTable(nullptr, true);
}

void CSearchResultFrame::FillTable(const std::vector<RecordFileEntry>* records, bool withDownload) {
    // The old rows go before m_rows moves on, so none is left with an index meant for another
    // vector. Null records stop here, with an empty table for which Entry returns null.
    m_tableWidget->setRowCount(0);
    m_rows = records;
    if (!records)
        return;
    const QString timeFormat = QStringLiteral("hh:mm:ss");
    const int count = int(records->size());
    m_tableWidget->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const RecordFileEntry& entry = (*records)[size_t(i)];
        auto* number = new QTableWidgetItem(QString::number(i + 1));
        // The flag lets the user switch the check box although editing is turned off for the
        // table.
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Unchecked);
        number->setData(kEntryRole, i);
        m_tableWidget->setItem(i, 0, number);
        // A row reads like 08:00:00---08:10:00(5120), with local times and the size as the record
        // gives it. The date is left out, so a record that runs past midnight shows an end earlier
        // than its start.
        m_tableWidget->setItem(
            i, 1,
            new QTableWidgetItem(QStringLiteral("%1---%2(%3)")
                                     .arg(QDateTime::fromSecsSinceEpoch(entry.startTime).toString(timeFormat),
                                          QDateTime::fromSecsSinceEpoch(entry.endTime).toString(timeFormat))
                                     .arg(entry.fileSize)));
        // The cell is given its row number, and its signals lead to slots that take a row. The
        // table owns the cell once it is set and removes it with the row.
        auto* cell = new COpratingCell(i, m_tableWidget, withDownload);
        connect(cell, &COpratingCell::play, this, &CSearchResultFrame::slot_btnPlay);
        if (withDownload)
            connect(cell, &COpratingCell::download, this, &CSearchResultFrame::slot_btnDown);
        m_tableWidget->setCellWidget(i, 2, cell);
    }
    FitColumns();
}

// Works in two passes: the wanted widths are set first, which also fixes the width of bottom, and
// then the widths the splitter really gave are read back and passed to the columns. A number
// column that needs 40 still becomes at least 65, the label's minimum.
void CSearchResultFrame::FitColumns() {
    // The columns take the width of what they show; the header labels above follow them, and
    // neither is narrower than the header's own minimum.
    m_tableWidget->resizeColumnsToContents();
    const QList<QLabel*> headers{m_headerNO, m_headerFile, m_headerPlay};
    QList<int> sizes;
    for (int column = 0; column < headers.size(); ++column)
        sizes << std::max(
            {m_tableWidget->columnWidth(column), headers[column]->minimumWidth(), headers[column]->sizeHint().width()});
    m_splitter->setSizes(sizes);
    resizeHeader(sizes, true);
    // The header takes its width from the layout at once, and the columns what it gives each label:
    // fitted before the window's layout settled, the two would part.
    bottom->resize(bottom->minimumWidth(), bottom->height());
    if (bottom->layout())
        bottom->layout()->activate();
    // These are the sizes after the layout has run, and they may differ from those asked for. This
    // call leaves the width of bottom alone, as changing it again would unsettle the layout just
    // made.
    QList<int> laid = m_splitter->sizes();
    resizeHeader(laid);
}

// Leads from a row to its record. The result is null for a row the table does not have, with no
// records shown, or for an index outside the vector. The pointer holds only until that vector is
// next changed.
const RecordFileEntry* CSearchResultFrame::Entry(int row) const {
    const QTableWidgetItem* item = m_tableWidget->item(row, 0);
    if (!item || !m_rows)
        return nullptr;
    bool ok = false;
    const int index = item->data(kEntryRole).toInt(&ok);
    return ok && index >= 0 && size_t(index) < m_rows->size() ? &(*m_rows)[size_t(index)] : nullptr;
}

bool CSearchResultFrame::Checked(int row) const {
    const QTableWidgetItem* item = m_tableWidget->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void CSearchResultFrame::SetChecked(int row, bool on) {
    if (QTableWidgetItem* item = m_tableWidget->item(row, 0))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// ---- checks ----

void CSearchResultFrame::slot_onSelectAll(bool on) {
    for (int row = 0; row < m_tableWidget->rowCount(); ++row)
        SetChecked(row, on);
}

void CSearchResultFrame::slot_onMultiChecked(bool on) {
    // Despite the slot's name, true turns on the mode in which a single row may be checked. The
    // first checked row is then kept and the later ones are unchecked: of rows 1, 3 and 4 only row
    // 1 stays. False lifts the limit and leaves the checks alone.
    m_singleCheck = on;
    if (!on)
        return;
    bool kept = false;
    for (int row = 0; row < m_tableWidget->rowCount(); ++row) {
        if (!Checked(row))
            continue;
        if (kept)
            SetChecked(row, false);
        kept = true;
    }
}

void CSearchResultFrame::slot_onTableCellClick(int row, int column) {
    // Acts only in the single-check mode, and only when the click in the first column leaves the
    // row checked. Unchecking a row therefore touches no other.
    if (row < 0 || column < 0 || !m_singleCheck || column != 0 || !Checked(row))
        return;
    for (int other = 0; other < m_tableWidget->rowCount(); ++other) {
        if (other != row)
            SetChecked(other, false);
    }
}

// ---- playing and queueing ----

std::vector<const RecordFileEntry*> CSearchResultFrame::Selection(int row) const {
    std::vector<const RecordFileEntry*> entries;
    // The value -1 stands for all checked rows, as the buttons above the table ask for; other
    // values mean that row alone, checked or not. The pointers lead into the vector behind the
    // table and are to be used before it is filled again.
    if (row != -1) {
        if (const RecordFileEntry* entry = Entry(row))
            entries.push_back(entry);
        return entries;
    }
    for (int r = 0; r < m_tableWidget->rowCount(); ++r) {
        const RecordFileEntry* entry = Checked(r) ? Entry(r) : nullptr;
        if (entry)
            entries.push_back(entry);
    }
    return entries;
}

void CSearchResultFrame::slot_btnPlay(int row) {
    const std::vector<const RecordFileEntry*> entries = Selection(row);
    // The first entry decides whether the whole selection is treated as pictures. Only then does
    // it get a request number and the marks for viewing.
    const int pic = entries.empty() ? 0 : entries.front()->typeAboveTen;
    Series_Play_Info_t selection;
    if (pic) {
        selection.nPlayId = uint32_t(RuntimeState::GetInstance()->NextRequestId());
        selection.bForView = true;
        selection.bPic = true;
    }
    // The records are copied into the selection, so it no longer depends on the table once it is
    // sent. Device, source and channel are set anew at each turn, so the last entry's values stand
    // for the selection.
    for (const RecordFileEntry* entry : entries) {
        selection.nDevId = entry->deviceId;
        selection.nSource = entry->localFlag;
        selection.nChannel = entry->channel;
        selection.vecFiles.push_back(*entry);
    }
    if (selection.vecFiles.empty()) {
        Prompt(m_textSelect);
        return;
    }
    emit sig_startfilePlayback(selection);
    // A recording hides the window once it has been sent to play; for a picture the window stays
    // open, so the next one can be picked.
    if (!pic)
        hide();
}

// Makes one task for each record, where slot_btnPlay gathers them all in one selection. The sink
// takes the task over by returning true; otherwise it still belongs to this slot and is deleted
// here.
void CSearchResultFrame::slot_btnDown(int row) {
    const std::vector<const RecordFileEntry*> entries = Selection(row);
    for (const RecordFileEntry* entry : entries) {
        auto* task = new DownloadTaskRecord;
        task->bByFile = 1;
        task->vecFiles.push_back(*entry);
        task->nDevId = entry->deviceId;
        task->nChannel = entry->channel;
        task->nMode = 2;
        if (!m_sink(task))
            delete task;
    }
    Prompt(entries.empty() ? m_textSelect : m_textQueued);
}

void CSearchResultFrame::slot_PlayAll() {
    slot_btnPlay(-1);
}

void CSearchResultFrame::slot_DownAll() {
    slot_btnDown(-1);
}

void CSearchResultFrame::Prompt(const QString& text) {
    TipsDlg tip(this);
    tip.ShowTip(text, m_textPrompt, true, 0);
}

// ---- header ----

void CSearchResultFrame::resizeHeader(int, int) {
    // The position and index the signal brings are not needed, as all three sizes are read anew
    // from the splitter.
    QList<int> sizes = m_splitter->sizes();
    resizeHeader(sizes, true);
}

void CSearchResultFrame::resizeHeader(QList<int>& sizes, bool adjust) {
    if (sizes.size() < 3)
        return;
    m_tableWidget->setColumnWidth(0, sizes[0]);
    // The splitter's handle is 1 pixel wide and lies between the labels, so this column takes that
    // pixel too. With sizes 65 and 200 the second label covers pixels 66 to 265, and the column 65
    // to 265, which keeps their right edges in line.
    m_tableWidget->setColumnWidth(1, sizes[1] + 1);
    m_tableWidget->setColumnWidth(2, sizes[2]);
    // The width is the larger of what the columns need and what the scroll area offers. With 65
    // and 200 in an area 654 wide, 651 wins over 357 and the header fills the area; with 65 and
    // 600 the need is 757, and the area scrolls sideways.
    if (adjust)
        bottom->setFixedWidth(std::max(sizes[0] + sizes[1] + 92, scrollArea->width() - 3));
}

void CSearchResultFrame::resizeHeader(QList<int>& sizes) {
    resizeHeader(sizes, false);
}
