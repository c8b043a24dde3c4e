/*
 * Builds one table row whose cells and detail area take turns being visible. Both constructors run
 * Build first, because the detail contents go into the layout it creates. Cells exist only after
 * CreateHeaderCells, so that call has to come before SetTexts can fill them. Mouse events of the
 * cells, the title and the close button pass through eventFilter, which turns them into
 * SetExpanded calls or the released signal.
 */
#include "CMyTableItem.h"

#include "CInitLanguage.h"
#include "CMyHeaderLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Object name of the cells: a press on a watched object of this name opens the row.
const char kCellName[] = "header";
} // namespace

// A virtual call in a constructor runs this class's CreateDetailPanel, even when a subclass
// overrides it.
CMyTableItem::CMyTableItem(QWidget* parent) : QFrame(parent) {
    Build();
    CreateDetailPanel();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Adding the widget to the layout makes it a child of the detail area, which deletes it along with
// the row. No detail labels are created here, so SetDetailTexts has nothing to fill and Texts
// returns the cells alone.
CMyTableItem::CMyTableItem(QWidget* detail, QWidget* parent) : QFrame(parent), m_detailWidget(detail) {
    Build();
    if (detail)
        m_detailLayout->addWidget(detail);
}

void CMyTableItem::Build() {
    setObjectName(QStringLiteral("item"));
    setStyleSheet(QStringLiteral("QFrame#item{border:1px solid #B0B0B0; border-radius:4px;}"));
    m_rowLayout = new QVBoxLayout(this);
    m_rowLayout->setContentsMargins(1, 1, 1, 1);
    m_rowLayout->setSpacing(0);
    m_rowLayout->setSizeConstraint(QLayout::SetMaximumSize);

    m_splitterCells = new QSplitter(this);
    m_splitterCells->setFixedHeight(20);
    m_splitterCells->setHandleWidth(1);
    m_splitterCells->setStyleSheet(
        QStringLiteral("QSplitter::handle{background-color:rgb(176, 176, 176);}QFrame#header{background:"
                       "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(249, 249, 249, 255),stop:1 "
                       "rgba(221, 218, 217, 255));}"));
    m_rowLayout->addWidget(m_splitterCells);

    m_btnClose = new QToolButton(this);
    m_btnClose->setText(QStringLiteral("X"));
    m_btnClose->setFixedSize(15, 15);
    m_btnClose->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
    m_btnClose->installEventFilter(this);

    m_widgetDetail = new QWidget(this);
    m_widgetDetail->setObjectName(QStringLiteral("center"));
    m_widgetDetail->setStyleSheet(
        QStringLiteral("QWidget#center{background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "rgba(249, 249, 249, 255),stop:1 rgba(221, 218, 217, 255));}"));
    m_widgetDetail->hide();
    m_labTitle = new QLabel(QStringLiteral("header"), m_widgetDetail);
    // Plain text keeps markup characters in a row's text from being read as rich text.
    m_labTitle->setTextFormat(Qt::PlainText);
    m_labTitle->setMinimumHeight(20);
    m_labTitle->installEventFilter(this);
    m_detailLayout = new QVBoxLayout(m_widgetDetail);
    m_detailLayout->setContentsMargins(6, 0, 6, 0);
    m_detailLayout->setAlignment(Qt::AlignTop);
    m_detailLayout->addWidget(m_labTitle);
    m_rowLayout->addWidget(m_widgetDetail);
    // The button lies outside the layout and was created before the detail area, which would
    // otherwise cover it.
    m_btnClose->raise();
}

void CMyTableItem::CreateDetailPanel() {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(1, 1, 1, 1);
    m_detailLayout->addLayout(grid);
    CInitLanguage* language = CInitLanguage::GetInstance();
    const QString keys[] = {language->GetText(QStringLiteral("Monitor.Device Model:")),
                            language->GetText(QStringLiteral("Monitor.IP:")),
                            language->GetText(QStringLiteral("Monitor.Port:"))};
    for (int row = 0; row < 3; ++row) {
        auto* key = new QLabel(keys[row], m_widgetDetail);
        auto* value = new QLabel(keys[row], m_widgetDetail);
        value->setTextFormat(Qt::PlainText);
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(key, row, 0);
        grid->addWidget(value, row, 1);
        m_detailKeys << key;
        m_detailValues << value;
    }
}

void CMyTableItem::CreateHeaderCells(int count) {
    // Deleting a cell also takes it out of the splitter, so count() below covers just the new
    // cells. The old texts are lost and have to be set again.
    qDeleteAll(m_cells);
    m_cells.clear();
    for (int i = 0; i < count; ++i) {
        auto* cell = new CMyHeaderLabel(QString(), m_splitterCells);
        // The name does two jobs: it matches the QFrame#header style rules and lets eventFilter
        // recognise a cell.
        cell->setObjectName(QLatin1String(kCellName));
        cell->setStyleSheet(QStringLiteral("QFrame#header{padding:3px;}"));
        cell->installEventFilter(this);
        m_splitterCells->addWidget(cell);
        m_cells << cell;
    }
    // Handle 0 stands before the first cell and is never shown; the others lie between cells.
    for (int i = 1; i < m_splitterCells->count(); ++i)
        m_splitterCells->handle(i)->setEnabled(false);
}

void CMyTableItem::setSizes(QList<int>& sizes) {
    m_splitterCells->setSizes(sizes);
}

void CMyTableItem::SetTexts(const QStringList& texts) {
    // Surplus texts are dropped and surplus cells keep what they show: three texts on two cells
    // fill both and lose the third.
    const int shared = qMin(texts.size(), m_cells.size());
    for (int i = 0; i < shared; ++i) {
        m_cells[i]->SetText(texts[i]);
        m_cells[i]->update();
    }
    if (texts.size() == 1)
        m_labTitle->setText(texts[0]);
    else if (texts.size() > 1)
        m_labTitle->setText(texts[1]);
}

void CMyTableItem::SetDetailTexts(const QStringList& texts) {
    const int shared = qMin(texts.size(), m_detailValues.size());
    for (int i = 0; i < shared; ++i)
        m_detailValues[i]->setText(texts[i]);
}

QStringList CMyTableItem::Texts() const {
    QStringList texts;
    for (const CMyHeaderLabel* cell : m_cells)
        texts << cell->Text();
    for (const QLabel* value : m_detailValues)
        texts << value->text();
    return texts;
}

void CMyTableItem::SetCloseBtnVisible(bool visible) {
    m_btnClose->setVisible(visible);
}

void CMyTableItem::SetExpanded(bool expanded) {
    m_splitterCells->setVisible(!expanded);
    m_widgetDetail->setVisible(expanded);
}

bool CMyTableItem::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The second press of a quick pair arrives as a double click, so it has to count as a press
    // too.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (press && watched == m_labTitle) {
        SetExpanded(false);
    } else if (press && watched->objectName() == QLatin1String(kCellName)) {
        SetExpanded(true);
    } else if (type == QEvent::MouseButtonRelease && watched == m_btnClose) {
        // The receiver writes handled through a reference to this local, so it must be connected
        // directly, not queued. If it stays false, the button handles the release as usual.
        bool handled = false;
        // A receiver may remove this row; it is destroyed only after this handler has returned.
        emit released(m_nId, handled);
        if (handled)
            return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CMyTableItem::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The button is 15 wide, so in a row 300 wide it covers 280 to 295 and leaves 5 at the right
    // edge.
    m_btnClose->move(width() - 20, 5);
}

void CMyTableItem::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (m_detailWidget) {
        m_detailWidget->show();
        // Taking the widget out first keeps it from being in the layout twice; it then goes back
        // in last, below the title. The row holds a plain pointer, so the widget must live as long
        // as the row.
        m_detailLayout->removeWidget(m_detailWidget);
        m_detailLayout->addWidget(m_detailWidget);
    }
}
