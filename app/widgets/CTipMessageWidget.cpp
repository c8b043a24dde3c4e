/*
 * One 100 ms timer drives the whole life of the notice: slot_TimerOut() counts ticks in m_nStep,
 * first raising the window and later closing it. Hovering only sets a flag that holds back the
 * close, while the count goes on. Each way of closing stops the timer and ends the dialog through
 * accept() or done().
 */
#include "CTipMessageWidget.h"

#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

CTipMessageWidget::CTipMessageWidget(QWidget* parent) : CTitleDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

    m_widgetPanel = new QWidget(this);
    m_widgetPanel->setObjectName(QStringLiteral("CPtzFunctionSetWidgetback"));
    m_widgetPanel->resize(300, 160);
    m_widgetPanel->setMinimumSize(300, 160);
    m_textEdit = new QTextEdit(m_widgetPanel);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setGeometry(0, 30, 300, 80);
    m_textEdit->setFixedSize(300, 80);
    m_textEdit->setStyleSheet(QStringLiteral("border:0px;\nbackground:rgba(221, 218, 217, 0)"));
    m_textEdit->setAlignment(Qt::AlignJustify);
    ContentLayout()->addWidget(m_widgetPanel);

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &CTipMessageWidget::slot_TimerOut);
    connect(m_textEdit, &QTextEdit::selectionChanged, this, &CTipMessageWidget::slot_OpenUrl);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_screenArea = screen->availableGeometry();
    m_timer->start();
}

CTipMessageWidget::~CTipMessageWidget() {
    m_timer->stop();
    // The text field goes with the notice; its last signals must not reach a notice half gone.
    m_textEdit->disconnect(this);
}

void CTipMessageWidget::SetTipText(const QString& text) {
    // Plain text takes the current character format when it is set, so underline and colour must
    // come before setText().
    m_textEdit->setFontUnderline(true);
    m_textEdit->setTextColor(Qt::blue);
    m_textEdit->setText(text);
}

void CTipMessageWidget::slot_TimerOut() {
    // Integer division drops the remainder: a height of 195 gives 9 pixels a step, so step 20 ends
    // 180 pixels above the bottom.
    if (m_nStep <= kRiseSteps)
        move(m_screenArea.right() - width(), m_screenArea.bottom() - (height() / kRiseSteps) * m_nStep);
    ++m_nStep;
    // The count starts at 1, so it reads 61 after the 60th tick, about six seconds in.
    if (m_nStep > kLastTick && !m_bHover) {
        hide();
        m_timer->stop();
        accept();
        emit sig_TipMessageClose();
    }
}

void CTipMessageWidget::slot_OpenUrl() {
    // A selection made by dragging changes many times; the folder is opened once.
    m_textEdit->disconnect(this);
    m_timer->stop();
    const QString text = m_textEdit->toPlainText();
    // "D:/rec/a.avi" opens "D:/rec"; text without a slash is opened whole as a local path.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    QDesktopServices::openUrl(QUrl::fromLocalFile(slash >= 0 ? text.left(slash) : text));
    done(0);
}

void CTipMessageWidget::slot_Closewindow() {
    // Unlike the base version, which only hides, this ends in done(), which triggers
    // WA_DeleteOnClose. That deletion is deferred, so the signal can still be emitted afterwards.
    m_timer->stop();
    hide();
    done(0);
    emit sig_TipMessageClose();
}

void CTipMessageWidget::enterEvent(QEvent* event) {
    m_bHover = true;
    qDebug("Mouse in");
    CTitleDialog::enterEvent(event);
}

void CTipMessageWidget::leaveEvent(QEvent* event) {
    m_bHover = false;
    qDebug("--Mouse out");
    CTitleDialog::leaveEvent(event);
}
