/*
 * Stacks a splitter of column titles above a scrolling column of rows and pushes the title widths
 * down to the rows. Dragging a header handle and showing the table both end in moveSplitter, which
 * trims the widths and emits the signal each row listens to. Header labels have to be set before
 * rows are added, because a row gets as many cells as there are labels at that moment. Rows leave
 * through remove, which a row's own released signal also calls, or all together through ClearRows.
 */
#include "CMyCtrlTable.h"

#include "CMyTableItem.h"
#include "CSplitter.h"
#include "DiscardWidget.h"
#include "RuntimeState.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CMyCtrlTable::CMyCtrlTable(QWidget* parent) : QFrame(parent) {
    const RuntimeState* skin = RuntimeState::GetInstance();
    const QString oemStyle = QStringLiteral("OEMStyle.conf");
    setObjectName(QStringLiteral("table"));
    if (skin->GetOEMType() == 0)
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;}"));
    else
        setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;%1}")
                          .arg(skin->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), oemStyle)));
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_splitterHeader = new CSplitter(this);
    m_splitterHeader->setFixedHeight(20);
    m_splitterHeader->setHandleWidth(1);
    m_splitterHeader->setStyleSheet(skin->GetStyleValue(QStringLiteral("/MultiView/ListHead_Split"), oemStyle));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_widgetContent = new QWidget;
    m_widgetContent->setObjectName(QStringLiteral("center"));
    if (skin->GetOEMType() == 0)
        m_widgetContent->setStyleSheet(QStringLiteral("QWidget#center{border:0px;background:rgba(255,255,255,0);}"));
    m_contentLayout = new QVBoxLayout(m_widgetContent);
    m_contentLayout->setContentsMargins(3, 3, 3, 3);
    m_contentLayout->setSpacing(3);
    // Few rows gather at the top instead of spreading over the free height.
    m_contentLayout->setAlignment(Qt::AlignTop);
    m_scrollArea->setWidget(m_widgetContent);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_splitterHeader);
    layout->addWidget(m_scrollArea);

    // One overload brings the widths along; the other brings only a handle position, so its slot
    // reads the widths from the header.
    connect(m_splitterHeader, QOverload<QList<int>&>::of(&CSplitter::splitterMoved), this,
            QOverload<QList<int>&>::of(&CMyCtrlTable::moveSplitter));
    connect(m_splitterHeader, QOverload<int, int>::of(&QSplitter::splitterMoved), this,
            QOverload<int, int>::of(&CMyCtrlTable::moveSplitter));
}

void CMyCtrlTable::AdjustForRows(QList<int>& sizes) {
    if (sizes.size() < 2)
        return;
    // Widths 100, 80, 120 become 97, 80, 117.
    sizes.first() -= 3;
    sizes.last() -= 3;
}

void CMyCtrlTable::EmitHeaderSizes() {
    // A named copy is needed because moveSplitter takes a reference and trims the list; the
    // header's own sizes stay untouched.
    QList<int> sizes = m_splitterHeader->sizes();
    moveSplitter(sizes);
}

void CMyCtrlTable::moveSplitter(QList<int>& sizes) {
    if (sizes.size() < 2)
        return;
    // Changes the caller's list in place, so a list must not be passed through here twice or it
    // loses another 3 pixels at each end.
    AdjustForRows(sizes);
    emit splitterMoved(sizes);
}

void CMyCtrlTable::moveSplitter(int, int) {
    EmitHeaderSizes();
}

void CMyCtrlTable::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Rows added before the table was shown may hold widths from before the header was laid out;
    // this sends them the current ones.
    EmitHeaderSizes();
}

void CMyCtrlTable::SetHeaderLabels(const QStringList& labels) {
    for (const QString& text : labels) {
        auto* label = new QLabel(text, m_splitterHeader);
        label->setStyleSheet(QStringLiteral("QLabel{padding:3px;}"));
        m_splitterHeader->addWidget(label);
        m_headerLabels << label;
    }
}

int CMyCtrlTable::AddRow(CMyTableItem* row) {
    // Ids are not reused after a removal, so a kept id cannot come to mean another row until
    // ClearRows restarts the count.
    const int id = m_nNextId++;
    row->SetId(id);
    row->CreateHeaderCells(m_headerLabels.size());
    // The new row has missed the earlier width signals, so it gets the present widths directly,
    // trimmed in the same way.
    QList<int> sizes = m_splitterHeader->sizes();
    AdjustForRows(sizes);
    row->setSizes(sizes);
    m_rows.insert(id, row);
    m_contentLayout->addWidget(row);
    connect(this, &CMyCtrlTable::splitterMoved, row, &CMyTableItem::setSizes);
    connect(row, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    return id;
}

bool CMyCtrlTable::remove(int id, bool& removed) {
    if (id < 0 || id > m_nNextId) {
        removed = false;
        return false;
    }
    // take gives null for an id whose row has already gone, so a repeated removal still reports
    // success.
    if (CMyTableItem* row = m_rows.take(id)) {
        m_contentLayout->removeWidget(row);
        DiscardWidget(row);
    }
    removed = true;
    return true;
}

void CMyCtrlTable::SetRowVisible(int id, bool visible) {
    // value looks the id up without inserting it, where operator[] would add a null row.
    if (CMyTableItem* row = m_rows.value(id))
        row->setVisible(visible);
}

void CMyCtrlTable::SetRowsEditable(bool editable) {
    for (CMyTableItem* row : qAsConst(m_rows))
        row->SetExpanded(editable);
}

void CMyCtrlTable::ClearRows() {
    // The const view keeps the loop from detaching the map, which would copy it if it were shared.
    for (CMyTableItem* row : qAsConst(m_rows)) {
        m_contentLayout->removeWidget(row);
        DiscardWidget(row);
    }
    m_rows.clear();
    // Ids handed out before this call may now name new rows, so callers must drop them.
    m_nNextId = 0;
}

QStringList CMyCtrlTable::MimeTypes() const {
    // This is the format Qt's item models use for their drags by default.
    return {QStringLiteral("application/x-qabstractitemmodeldatalist")};
}
