/*
 * Builds a frameless window from a title bar and a background frame stacked in one layout, and
 * skins both. Subclass forms go into the background frame's layout; AddForm() and RefitForm() turn
 * coordinate-placed children into a minimum size that this layout can work with, and
 * FitHeightToContents() then sizes the window from it. As there is no native frame to drag, the
 * mouse handlers move the window themselves, from positions stored at the press.
 */
#include "CTitleDialog.h"

#include "RuntimeState.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CTitleDialog::CTitleDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CTitleDialog"));
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);

    m_frameTitleBar = new QFrame(this);
    m_frameTitleBar->setObjectName(QStringLiteral("titlebar"));
    m_frameTitleBar->setFixedHeight(23);
    m_labTitle = new QLabel(m_frameTitleBar);
    m_labTitle->setTextFormat(Qt::PlainText);
    m_labTitle->setObjectName(QStringLiteral("m_labTitle"));
    m_btnClose = new QToolButton(m_frameTitleBar);
    m_btnClose->setFixedSize(21, 21);
    m_btnClose->setFocusPolicy(Qt::NoFocus);
    auto* titleLayout = new QHBoxLayout(m_frameTitleBar);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(6, 1, 1, 2);
    titleLayout->addWidget(m_labTitle, 1);
    titleLayout->addWidget(m_btnClose);

    m_frameBackground = new QFrame(this);
    m_frameBackground->setObjectName(QStringLiteral("background"));
    m_contentLayout = new QVBoxLayout(m_frameBackground);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->setAlignment(Qt::AlignTop);
    mainLayout->addWidget(m_frameTitleBar);
    mainLayout->addWidget(m_frameBackground);

    connect(m_btnClose, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);
    ApplySkin();
}

void CTitleDialog::ApplySkin() {
    const RuntimeState* skin = RuntimeState::GetInstance();
    const QString oemStyle = QStringLiteral("OEMStyle.conf");
    const QString border = skin->m_borderColorText;
    const QString popup = skin->GetStyleValue(QStringLiteral("/MultiView/POP_BKGround"), oemStyle);
    // The rule matches by object name, so a subclass that renames itself loses this border and
    // background.
    setStyleSheet(QStringLiteral("QDialog#CTitleDialog{border: 1px solid %1;border-radius:1px;%2}").arg(border, popup));
    m_frameBackground->setStyleSheet(
        QStringLiteral("QFrame#background{border: 1px solid %1;border-top:0px;border-bottom-left-radius:0px;"
                       "border-bottom-right-radius:0px;%2}")
            .arg(border, popup));
    // The QToolButton rules stand in the title bar's own sheet, so they reach the close button but
    // not the buttons in the content area.
    m_frameTitleBar->setStyleSheet(
        QStringLiteral(
            "QFrame#titlebar{border: 0px outset gray;border-bottom: 0px solid #cccccc;border-top-left-radius:0px;"
            "border-top-right-radius:0px;%1}QToolButton{border:0px;border-radius:3px;}"
            "QToolButton:hover{border:1px solid #cccccc;}")
            .arg(skin->GetStyleValue(QStringLiteral("/MultiView/TITLE_POPBKGround"), oemStyle)));
    m_btnClose->setIcon(QIcon(skin->GetIconPath(QStringLiteral("close_gray"), QStringLiteral("MainWnd"))));
}

CTitleDialog::~CTitleDialog() = default;

void CTitleDialog::AddForm(QWidget* form) {
    // The minimum size is set first, so the layout already finds it when the form is added.
    RefitForm(form);
    m_contentLayout->addWidget(form);
}

void CTitleDialog::RefitForm(QWidget* form) {
    // childrenRect() leaves out hidden children, so a form has to be refitted after some of them
    // are shown.
    const QRect used = form->childrenRect();
    // The panel also fills what the dialog's least height leaves below the title bar and above
    // the background frame's bottom border.
    const int room = minimumHeight() - m_frameTitleBar->minimumHeight() - 1;
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: a child at x 10 with
    // width 90 has right() 99 and needs 100. With a least height of 200, room is 200 - 23 - 1 =
    // 176, which wins over shorter contents.
    form->setMinimumSize(used.right() + 1, std::max(used.bottom() + 1, room));
}

void CTitleDialog::FitHeightToContents() {
    // Rows just shown or hidden have asked their panels to lay out again; that runs first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLayout* column = layout();
    // Brings the layout up to date before its size hints are read.
    column->activate();
    // Contents such as word-wrapped labels need more height when narrow, so the present width
    // decides where the layout supports that.
    const int wanted =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height();
    resize(width(), qBound(minimumHeight(), wanted, maximumHeight()));
}

void CTitleDialog::SetWndTitle(const QString& title) {
    m_labTitle->setText(title);
}

void CTitleDialog::SetCloseBtnVisible(bool visible) {
    m_btnClose->setVisible(visible);
}

void CTitleDialog::slot_Closewindow() {
    hide();
}

void CTitleDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Only rows 0 to 49 start a drag. Presses on the title bar arrive here too, because its frame
    // and label do not handle them.
    if (event->pos().y() < kDragBand)
        m_bDragging = true;
    m_windowAtPress = pos();
    m_pointerAtPress = event->globalPos();
}

void CTitleDialog::mouseMoveEvent(QMouseEvent* event) {
    // Global coordinates are used because local ones shift as the window moves. A window at (100,
    // 100) pressed at (150, 110) goes to (120, 95) when the pointer reaches (170, 105).
    if (m_bDragging)
        move(m_windowAtPress + (event->globalPos() - m_pointerAtPress));
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}
