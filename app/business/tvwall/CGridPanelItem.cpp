/*
 * Builds a monitor window and turns mouse, keyboard and drag-and-drop input into signals. The
 * window does not move or delete itself here: a drag emits needMoveTo, a finished resize emits
 * itemSizeChanged and a close request emits itemRemoved, leaving the decision to the receiver. The
 * editable flag switches the meaning of a left press between dragging the window and picking a
 * screen cell. A dropped decoder passes through takeDecoder, which announces the change before
 * storing the new id and then sets the division, because the tooltip of a disabled division button
 * depends on the stored id.
 */
#include "CGridPanelItem.h"

#include "CGridPanel.h"
#include "CInitLanguage.h"
#include "CMyLabel.h"
#include "CTVWall.h"
#include "DataCenter.h"
#include "DeviceTreeDrag.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The rules for the title bar name the frame by its object name, so setupUi must give that frame
// the name "titlebar" or the gradient is lost. The QToolButton rules reach the two buttons as its
// children.
const char kTitleBarStyle[] = "QFrame#titlebar{border-top-left-radius:6px;border-top-right-radius:6px;"
                              "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f4f5f6,stop:1 #dcdee1);}"
                              "QToolButton{border:none;background:transparent;}"
                              "QToolButton:hover{border:1px solid #9aa0a8;border-radius:3px;}";

QIcon SkinIcon(const char* name) {
    return QIcon(RuntimeState::GetInstance()->GetIconPath(QLatin1String(name), QStringLiteral("MainWnd")));
}

// The device's name, or its address when it has none.
QString ShownName(const DEVICE_INFO& device) {
    return QString::fromUtf8(device.DevName[0] ? device.DevName : device.Adress);
}

} // namespace

// setupUi has to come first, since the event filters need the buttons and cells it creates. With
// no decoder yet, setScreenDivision(0) starts the window with one visible cell and a disabled
// division button, and emits nothing. QOverload picks the two-argument slot, because
// itemSizeChanged is also the name of a three-argument signal.
CGridPanelItem::CGridPanelItem(QWidget* parent) : FormResizer(parent) {
    setupUi();
    m_closeButton->installEventFilter(this);
    m_divisionButton->installEventFilter(this);
    for (CMyLabel* cell : qAsConst(m_screenCells))
        cell->installEventFilter(this);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setState(0);
    setScreenDivision(0);
    connect(this, &FormResizer::formWindowSizeChanged, this,
            QOverload<const QRect&, const QRect&>::of(&CGridPanelItem::itemSizeChanged));
}

// Tells the canvas to drop its entries for this window, which would otherwise dangle. If the
// canvas is itself so far destroyed that its QWidget destructor is deleting the children, the cast
// gives null and no call is made into it.
CGridPanelItem::~CGridPanelItem() {
    if (auto* panel = qobject_cast<CGridPanel*>(parentWidget()))
        panel->itemDestroyed(this);
}

void CGridPanelItem::setupUi() {
    auto* monitor = new QFrame;
    monitor->setObjectName(QStringLiteral("CWallMonitorItem"));
    monitor->setStyleSheet(QStringLiteral("QFrame#CWallMonitorItem{border: 1px solid #cccccc;border-radius:6px;"
                                          "background:rgba(241, 242, 243, 255);}"));
    auto* column = new QVBoxLayout(monitor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);

    auto* titleBar = new QFrame;
    titleBar->setObjectName(QStringLiteral("titlebar"));
    titleBar->setFixedHeight(23);
    titleBar->setStyleSheet(QLatin1String(kTitleBarStyle));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setSpacing(0);
    titleRow->setAlignment(Qt::AlignLeft);
    titleRow->setContentsMargins(6, 1, 1, 2);
    m_titleLabel = new CMyLabel;
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel{color:#333333}"));
    m_titleLabel->setText(QStringLiteral("Monitor"));
    m_divisionButton = new QToolButton;
    m_divisionButton->setCheckable(true);
    m_divisionButton->setFixedSize(21, 21);
    m_closeButton = new QToolButton;
    m_closeButton->setFixedSize(21, 21);
    m_closeButton->setIcon(SkinIcon("close_gray"));
    titleRow->addWidget(m_titleLabel, 1);
    titleRow->addWidget(m_divisionButton);
    titleRow->addWidget(m_closeButton);
    column->addWidget(titleBar);

    auto* cells = new QGridLayout;
    cells->setContentsMargins(1, 1, 1, 1);
    cells->setSpacing(1);
    const QString text = CInitLanguage::GetInstance()->GetText(QStringLiteral("TVWall.NO Message"));
    // Cells are numbered row by row: index 2 lands at row 1, column 0 and index 3 at row 1, column
    // 1. The index is what channelFocused later reports, so it must match the position in
    // m_screenCells that setScreenText uses.
    for (int i = 0; i < 4; ++i) {
        auto* cell = new CMyLabel;
        cell->setTextFormat(Qt::PlainText);
        cell->setIndex(i);
        cell->setAlignment(Qt::AlignCenter);
        cell->setStyleSheet(QStringLiteral("QLabel{border:1px solid gray;}"));
        cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        cell->setText(text);
        cells->addWidget(cell, i / 2, i % 2);
        m_screenCells.append(cell);
    }
    column->addLayout(cells);
    setFormWindow(monitor);
    // clicked comes from the user and not from setChecked, so setScreenDivision can set the button
    // without announcing a change. The signal carries the new checked state, which means four
    // screens.
    connect(m_divisionButton, &QToolButton::clicked, this, QOverload<bool>::of(&CGridPanelItem::changeScreenNum));
}

// Changes the title and the id but leaves the division as it was and emits no signal; a caller
// that wants the division to fit the new decoder sets it afterwards.
void CGridPanelItem::setDecoder(uint32_t decoderId) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(int(decoderId));
    if (!device) {
        m_titleLabel->setText(CInitLanguage::GetInstance()->GetText(QStringLiteral("TVWall.No Device")));
        m_decoderId = 0;
        return;
    }
    // ShownName copies the text into a QString, so it has to run before the device is released.
    m_titleLabel->setText(ShownName(*device));
    DataCenter::ReleaseDevice(device);
    m_decoderId = decoderId;
}

QString CGridPanelItem::title() const {
    return m_titleLabel->text();
}

// A division of 4 gives a checked button and four cells, 1 an unchecked button and one cell. A
// value such as 0 or 9 counts as unknown and falls back to one cell with the button disabled.
void CGridPanelItem::setScreenDivision(int division) {
    const bool known = division == 1 || division == 4;
    m_divisionButton->setEnabled(known);
    m_divisionButton->setToolTip(known ? QString() : divisionUnknownText());
    m_divisionButton->setChecked(division == 4);
    // Passing false for notice keeps a division set by the program from being emitted as if the
    // user had chosen it.
    changeScreenNum(m_divisionButton->isChecked(), false);
}

// The order of the tests decides the text: a missing decoder comes before its status, and a
// decoder that is online leaves the failed reading as the reason.
QString CGridPanelItem::divisionUnknownText() const {
    constexpr int kOnline = 2;
    const char* key = "Get screen division failed!";
    if (m_decoderId == 0)
        key = "TVWall.No Device";
    else if (DataCenter::GetInstance()->GetDeviceStatus(int(m_decoderId)) != kOnline)
        key = "The device has been dropped or logined out!\nPlease login the device first!";
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key));
}

// State 0 clears the state 2 that an earlier press may have set. In the layout mode the cells
// refuse focus; otherwise a click can focus one, which gives it the selection border.
void CGridPanelItem::setEditable(bool editable) {
    m_editable = editable;
    setState(0);
    for (CMyLabel* cell : qAsConst(m_screenCells))
        cell->applyFocusPolicy(editable ? Qt::NoFocus : Qt::ClickFocus);
}

void CGridPanelItem::setScreenText(const QString& text, int cell) {
    if (cell >= 0 && cell < m_screenCells.size())
        m_screenCells[cell]->setText(text);
}

// Cell 0 stays visible in both divisions, so the loop starts at 1. The count is stored before the
// signal goes out, so a receiver calling screenCount() gets the new value. Without a decoder there
// is nothing to announce, and notice has no effect.
void CGridPanelItem::changeScreenNum(bool fourScreens, bool notice) {
    for (int i = 1; i < m_screenCells.size(); ++i)
        m_screenCells[i]->setVisible(fourScreens);
    m_screenCount = fourScreens ? 4 : 1;
    m_divisionButton->setIcon(SkinIcon(fourScreens ? "div4" : "div1"));
    if (notice && m_decoderId != 0)
        emit screenNumChanged(m_decoderId, m_screenCount);
}

void CGridPanelItem::changeScreenNum(bool fourScreens) {
    changeScreenNum(fourScreens, true);
}

// Forwards the start rectangle but replaces the resizer's end rectangle with geometry(), which is
// in the parent's coordinates. The emit picks the three-argument signal, so this slot does not
// call itself.
void CGridPanelItem::itemSizeChanged(const QRect& start, const QRect&) {
    emit itemSizeChanged(this, start, geometry());
}

void CGridPanelItem::deleteSelfClicked() {
    emit itemRemoved(this);
}

// The queued call is bound to this window, so Qt discards it if the window is destroyed before the
// event loop gets to it.
void CGridPanelItem::queueRemoval() {
    QMetaObject::invokeMethod(this, &CGridPanelItem::deleteSelfClicked, Qt::QueuedConnection);
}

bool CGridPanelItem::eventFilter(QObject* watched, QEvent* event) {
    // A disabled division button says why as the mouse rests on it, as things are at that moment.
    if (watched == m_divisionButton && event->type() == QEvent::ToolTip && !m_divisionButton->isEnabled())
        m_divisionButton->setToolTip(divisionUnknownText());
    if (watched == m_closeButton && event->type() == QEvent::MouseButtonRelease && m_editable) {
        queueRemoval();
        return true;
    }
    // Outside the layout mode a left press on a cell reports the decoder and cell number. The
    // contains test keeps out labels that are not cells, such as the title, whose default index 0
    // would pass for the first cell. The press is not consumed and goes on to the base class.
    if (event->type() == QEvent::MouseButtonPress && !m_editable) {
        auto* cell = qobject_cast<CMyLabel*>(watched);
        if (cell && m_screenCells.contains(cell) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit channelFocused(int(m_decoderId), cell->index());
    }
    return FormResizer::eventFilter(watched, event);
}

void CGridPanelItem::mousePressEvent(QMouseEvent* event) {
    // Presses on the window never reach the canvas below, which would start drawing.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Both start points are in the parent's coordinates, which stay fixed while the window itself
    // moves under the mouse.
    m_dragStartPos = pos();
    m_dragStartMouse = mapToParent(event->pos());
    m_dragging = m_editable;
    if (m_editable)
        setState(2);
}

void CGridPanelItem::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_dragging)
        return;
    // The offset is measured from the start of the drag, so rounding by a receiver does not add
    // up. A window at (100, 40) pressed at its point (10, 5) stores the mouse as (110, 45); with
    // the mouse at (130, 65) in the parent, the wanted position is (120, 60). The signal takes the
    // rectangle by non-const reference, hence the named variable.
    QRect rect(m_dragStartPos + (mapToParent(event->pos()) - m_dragStartMouse), size());
    emit needMoveTo(this, rect);
}

void CGridPanelItem::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void CGridPanelItem::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

// Holding the key down produces repeated release events on some platforms; skipping those leaves
// one removal request for the real release.
void CGridPanelItem::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat())
        queueRemoval();
}

void CGridPanelItem::focusOutEvent(QFocusEvent* event) {
    setState(0);
    FormResizer::focusOutEvent(event);
}

// Accepts the drag if no row is a device of a type other than 4. Rows without a device pass here
// and are refused by takeDecoder at the drop. Returning before accept() leaves the drag refused.
void CGridPanelItem::dragEnterEvent(QDragEnterEvent* event) {
    if (!DeviceTreeDrag::IsOwnRows(event))
        return;
    for (Tree_Item_Node* node : DeviceTreeDrag::Nodes(event->mimeData())) {
        if (!node)
            return;
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(node->id);
        const bool decoder = !device || device->DevType == 4;
        if (device)
            DataCenter::ReleaseDevice(device);
        if (!decoder)
            return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CGridPanelItem::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Several rows are taken in turn, each replacing the one before, so the window ends with the last
// decoder taken. A refused row stops the loop and leaves the drop unaccepted, though decoders
// taken before it stay in effect.
void CGridPanelItem::dropEvent(QDropEvent* event) {
    if (!DeviceTreeDrag::IsOwnRows(event))
        return;
    for (Tree_Item_Node* node : DeviceTreeDrag::Nodes(event->mimeData())) {
        if (!node)
            break;
        if (!takeDecoder(uint32_t(node->id)))
            return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

bool CGridPanelItem::takeDecoder(uint32_t decoderId) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(int(decoderId));
    if (!device)
        return false;
    const bool decoder = device->DevType == 4;
    const QString name = ShownName(*device);
    // The name and type are copied out first, so the device is not held while the prompt below
    // waits for the user.
    DataCenter::ReleaseDevice(device);
    if (!decoder)
        return false;
    auto* panel = qobject_cast<CGridPanel*>(parentWidget());
    CTVWall* owner = panel ? panel->owner() : nullptr;
    if (owner && owner->decoderMap().contains(decoderId)) {
        CInitLanguage* language = CInitLanguage::GetInstance();
        TipsDlg prompt(this);
        if (prompt.ShowTip(language->GetText(QStringLiteral("TVWall.This device has been occupied by other window!")),
                           language->GetText(QStringLiteral("Prompt")), false, 0) != 1)
            return false;
    }
    m_titleLabel->setText(name);
    const int division = DataCenter::GetInstance()->GetDecoderScreenDivision(int(decoderId));
    // Emitted while m_decoderId still holds the old id, which the signal passes as the previous
    // one. The new id must then be stored before setScreenDivision, whose tooltip text is chosen
    // from it.
    emit decoderSeted(decoderId, m_decoderId, this);
    m_decoderId = decoderId;
    setScreenDivision(division);
    return true;
}
