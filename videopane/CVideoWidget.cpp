/*
 * Builds one pane, a title bar above a QSubWidget, and passes events both ways. Mouse actions from
 * the video area go up to the parent's signals and slots, most of them through this class's own
 * signals, which add the pane number. Titles, messages and resets come down as signals the widget
 * connects to its own virtual slots, which update the title label or hand the text to the video
 * area.
 */
#include "CVideoWidget.h"

#include "CSkinSettings.h"
#include "QMyLabel.h"
#include "QSubWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CVideoWidget::CVideoWidget(QWidget* parent, int paneNo) : QFrame(parent), m_paneNo(paneNo) {
    // A queued connection can only carry these enum arguments once their types are registered
    // under the names used in the signals.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<WndMessage_type>("WndMessage_type");

    setObjectName(QStringLiteral("CVideoWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setStyleSheet(CSkinSettings::Instance()->PaneStyle());
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("TitleWidget"));
    m_titleBar->setFixedHeight(12);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 0, 3, 0);
    m_titleLabel = new QLabel(m_titleBar);
    // Keeps a title that happens to look like rich text from being interpreted as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->hide();
    titleLayout->addStretch();
    mainLayout->addWidget(m_titleBar);

    auto* areaLayout = new QHBoxLayout();
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_subWidget = new QSubWidget(this, paneNo);
    m_subWidget->setObjectName(QStringLiteral("SubWidget"));
    areaLayout->addWidget(m_subWidget);
    mainLayout->addLayout(areaLayout);

    connect(m_subWidget, &QSubWidget::action, this, &CVideoWidget::slot_onMousePress);
    connect(m_subWidget, &QSubWidget::sig_sendPtzCommand, this, &CVideoWidget::slot_sendPtzCommand);
    connect(m_subWidget, &QSubWidget::sig_rightBtnClick, this, &CVideoWidget::slot_OnMouseRightClick);
    // Connecting by name reaches the grid's private slots without its header, and the written
    // signature selects the overload. A mismatch shows up only as a run-time warning, so a renamed
    // grid signal or slot must be changed here too.
    if (parent) {
        connect(m_subWidget, SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)));
        connect(m_subWidget, SIGNAL(sig_selectRegion(int, QPoint, QPoint)), parent,
                SIGNAL(sig_SelectRegion(int, QPoint, QPoint)));
        connect(this, SIGNAL(sig_activWnd(int)), parent, SLOT(slot_setActiveWnd(int)));
        connect(this, SIGNAL(sig_OnBtnClick(int, Btn_type_EX)), parent, SLOT(slot_OnWndBtnClicked(int, Btn_type_EX)));
        connect(this, SIGNAL(sig_dbWndclick(int, int)), parent, SLOT(slot_dbWndClick(int, int)));
    }
    // Emitting one of these signals runs the matching slot in the widget's own thread, queued if
    // the emitter is in another. The slots are virtual, so a derived pane's override is what gets
    // called.
    connect(this, &CVideoWidget::sig_setBtnCheck, this, &CVideoWidget::slot_setBtnCheck);
    connect(this, &CVideoWidget::sig_resetWnd, this, &CVideoWidget::slot_resetWnd);
    connect(this, &CVideoWidget::sig_wndMesInfo, this, &CVideoWidget::slot_wndMesInfo);
    if (parent) {
        connect(this, SIGNAL(sig_sendPtzCommand(int, int, int)), parent, SIGNAL(sig_SendPtzCommand(int, int, int)));
        connect(this, SIGNAL(sig_OnMouseRightBtnClick(int)), parent, SLOT(slot_OnRightMouseClick(int)));
        // The video area's own rectangle signal already goes straight to the parent, so connecting
        // it to slot_RectanglePoint as well would deliver each rectangle twice.
        connect(this, SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(int, QPoint, QPoint)));
    }
    connect(m_subWidget->Surface(), &QMyLabel::sig_sendClose, this, &CVideoWidget::slot_SendClose);
}

CVideoWidget::~CVideoWidget() = default;

QMyLabel* CVideoWidget::Surface() const {
    return m_subWidget->Surface();
}

void CVideoWidget::SetActive(bool active) {
    m_active = active;
    m_subWidget->SetFrameHighlight(active);
    m_subWidget->update();
}

QString CVideoWidget::GetSpeedText() {
    // This class only ever clears the text, so it stays empty unless a derived pane fills it.
    return m_speedText;
}

void CVideoWidget::SetFunctionMode(int mode) {
    m_subWidget->SetFunctionMode(mode);
}

void CVideoWidget::SetCursorKind(int kind) {
    m_subWidget->SetCursorKind(kind);
}

void CVideoWidget::slot_onMousePress(QSubWidget* area) {
    emit sig_activWnd(area->PaneNo());
}

void CVideoWidget::slot_OnMouseRightClick() {
    // Activation goes first, so the grid handles the change of pane before the right click.
    emit sig_activWnd(m_paneNo);
    emit sig_OnMouseRightBtnClick(m_paneNo);
}

void CVideoWidget::slot_dbVideoWidget(int, int regionZoom) {
    emit sig_dbWndclick(m_paneNo, regionZoom);
}

void CVideoWidget::slot_sendPtzCommand(int code, int stop) {
    emit sig_sendPtzCommand(m_paneNo, code, stop);
}

void CVideoWidget::slot_RectanglePoint(QPoint start, QPoint end) {
    emit sig_RectanglePoint(m_paneNo, start, end);
}

void CVideoWidget::slot_SendClose() {
    emit sig_OnBtnClick(m_paneNo, BTN_STOP);
}

void CVideoWidget::slot_setBtnCheck(Btn_type_EX, bool) {}

void CVideoWidget::slot_resetWnd() {
    m_subWidget->Reset();
    m_title.clear();
    // A suffix left behind would be appended to the next title set after the reset.
    m_titleSuffix.clear();
    m_shownTitle.clear();
    m_titleLabel->clear();
    m_speedText.clear();
}

void CVideoWidget::slot_wndMesInfo(WndMessage_type kind, int, QString text) {
    switch (kind) {
    case WND_MSG_TITLE:
        m_title = text;
        ShowTitle();
        break;
    case WND_MSG_TITLE_SUFFIX:
        m_titleSuffix = text;
        ShowTitle();
        break;
    case WND_MSG_MESSAGE:
        m_subWidget->SetMessage(text);
        break;
    case WND_MSG_NOTE:
        m_subWidget->SetNote(text);
        break;
    case WND_MSG_PICTURE_GONE:
        m_subWidget->SetPictureGone(text);
        break;
    case WND_MSG_UNTIL_PICTURE:
        m_subWidget->SetMessageUntilPicture(text);
        break;
    default:
        break;
    }
}

void CVideoWidget::ShowTitle() {
    // The parts are joined without a separator, so a suffix must bring its own space; either part
    // can change alone and the other is kept.
    m_shownTitle = m_title + m_titleSuffix;
    m_titleLabel->setText(m_shownTitle);
}
