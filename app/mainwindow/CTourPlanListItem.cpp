/*
 * Draws one list entry as a text button with a checkable switch placed on top of it. A click on
 * the switch becomes sig_TourChanged with the index the list stored under kIndexRole. Changes made
 * through SetExecuting stay silent, so the list can correct a switch without starting or stopping
 * anything.
 */
#include "CTourPlanListItem.h"

#include "RuntimeState.h"

#include <QDir>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
constexpr int kHeight = 19;
constexpr int kButtonWidth = 31;
constexpr int kButtonHeight = 17;
constexpr int kButtonRightGap = 5;
} // namespace

CTourPlanListItem::CTourPlanListItem(QWidget* parent) : CMyListItem(parent) {
    setObjectName(QStringLiteral("CTourPlanListItem"));
    resize(257, 21);
    setFixedHeight(kHeight);
    // The entry can't be checked; only the switch inside it carries the on and off state.
    setCheckable(false);
    setStyleSheet(
        QStringLiteral("QToolButton#CTourPlanListItem{border:0px;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                       "stop:0 rgb(250,250,250),stop:1 rgb(225,228,232));}"
                       "QToolButton#CTourPlanListItem:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                       "stop:0 rgb(200,225,250),stop:1 rgb(150,195,240));}"
                       "QToolButton#CTourPlanListItem:checked{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                       "stop:0 rgb(120,170,230),stop:1 rgb(70,130,210));}"));

    const QDir icons(RuntimeState::GetInstance()->m_iconsDir);
    m_BtnExecute = new QToolButton(this);
    m_BtnExecute->setObjectName(QStringLiteral("m_BtnExecute"));
    // This position is provisional: PlaceExecuteButton sets the real one at the end of the
    // constructor and on each resize.
    m_BtnExecute->setGeometry(180, 0, kButtonWidth, kButtonHeight);
    m_BtnExecute->setFixedSize(kButtonWidth, kButtonHeight);
    m_BtnExecute->setCheckable(true);
    m_BtnExecute->setChecked(false);
    m_BtnExecute->setText(QString());
    // The style sheet swaps the picture with the checked state, so no code has to change icons.
    m_BtnExecute->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;border-radius:5px;image:url(%1);}"
                       "QToolButton:checked{image:url(%2);}")
            .arg(icons.filePath(QStringLiteral("off.png")), icons.filePath(QStringLiteral("on.png"))));
    // clicked reports the operator's action only, with the new checked state as its argument.
    connect(m_BtnExecute, &QToolButton::clicked, this, &CTourPlanListItem::slot_executeTourChanged);
    PlaceExecuteButton();
}

void CTourPlanListItem::SetText(const QString& text) {
    CMyToolButton::SetText(text);
}

bool CTourPlanListItem::IsExecuting() const {
    return m_BtnExecute->isChecked();
}

void CTourPlanListItem::SetExecuting(bool executing) {
    // Holds back the switch's signals, toggled among them, until the end of the function.
    const QSignalBlocker quiet(m_BtnExecute);
    m_BtnExecute->setChecked(executing);
}

// The index is read at the time of the click, so the list must have stored it under kIndexRole; an
// unset value would convert to 0.
void CTourPlanListItem::slot_executeTourChanged(bool checked) {
    emit sig_TourChanged(Data(kIndexRole).toInt(), checked);
}

// The entry behaves and paints as a plain text button: no close box, no list-entry mouse handling.
void CTourPlanListItem::mousePressEvent(QMouseEvent* event) {
    // This and the next three overrides call CMyToolButton directly and so step over CMyListItem's
    // own handling.
    CMyToolButton::mousePressEvent(event);
}

void CTourPlanListItem::mouseReleaseEvent(QMouseEvent* event) {
    CMyToolButton::mouseReleaseEvent(event);
}

void CTourPlanListItem::mouseMoveEvent(QMouseEvent* event) {
    CMyToolButton::mouseMoveEvent(event);
}

void CTourPlanListItem::paintEvent(QPaintEvent* event) {
    CMyToolButton::paintEvent(event);
}

void CTourPlanListItem::resizeEvent(QResizeEvent* event) {
    CMyToolButton::resizeEvent(event);
    // The switch is in no layout, so it has to be moved by hand whenever the width changes.
    PlaceExecuteButton();
}

void CTourPlanListItem::PlaceExecuteButton() {
    // Keeps a gap of 5 at the right and centres the switch vertically: in an entry of 257 by 19, x
    // is 257 - 31 - 5 = 221 and y is (19 - 17) / 2 = 1.
    m_BtnExecute->move(width() - m_BtnExecute->width() - kButtonRightGap, (height() - m_BtnExecute->height()) / 2);
}
