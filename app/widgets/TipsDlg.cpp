#include "TipsDlg.h"

#include "CInitLanguage.h"
#include "DialogButtonStyle.h"
#include "RuntimeState.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> g_testAnswer{-1};

constexpr int kTextWidth = 291;
constexpr int kTextHeight = 91;  // the text's room in the smallest prompt
constexpr int kMostTextHeight = 600;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere;

// The prompt's text: wrapped at spaces where it can and anywhere else where it must, so that a
// long folder path is shown whole rather than cut at the label's edge. text() is the text given.
class PromptText : public QLabel {
public:
    using QLabel::QLabel;
    // The height the text needs at the width given.
    int NeededHeight(int width) const {
        return QFontMetrics(font()).boundingRect(QRect(0, 0, width, 100000), kTextFlags, text()).height();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(contentsRect(), kTextFlags, text());
    }
};

QToolButton* NewButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(81, 31);
    button->setStyleSheet(DialogButtonStyle());
    button->setText(text);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
} // namespace

TipsDlg::TipsDlg(QWidget* parent) : CTitleDialog(parent) {
    resize(425, 180);
    setMinimumSize(425, 180);
    setMaximumSize(525, 180);
    setStyleSheet(QString());

    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_lbPic = new QLabel(m_widget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setGeometry(20, 20, 91, 91);
    m_Tips = new PromptText(m_widget);
    m_Tips->setTextFormat(Qt::PlainText); // prompts quote names as they were typed
    m_Tips->setObjectName(QStringLiteral("m_Tips"));
    m_Tips->setGeometry(120, 20, 291, 91);
    m_Tips->setWordWrap(true);

    auto* strip = m_strip = new QWidget(m_widget);
    strip->setObjectName(QStringLiteral("layoutWidget"));
    strip->setGeometry(220, 110, 171, 36);
    auto* buttons = new QHBoxLayout(strip);
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    CInitLanguage* language = CInitLanguage::GetInstance();
    m_OKBtn = NewButton(strip, "m_OKBtn", language->GetText(QStringLiteral("OK")));
    m_CancelBtn = NewButton(strip, "m_CancelBtn", language->GetText(QStringLiteral("Cancel")));
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);

    AddForm(m_widget);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(m_OKBtn, &QToolButton::clicked, this, &TipsDlg::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &TipsDlg::onCancelClicked);
}

TipsDlg::~TipsDlg() = default;

int TipsDlg::ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) {
    const int answer = g_testAnswer.load();
    if (answer >= 0) {
        qDebug().noquote() << "TipsDlg:" << title + QStringLiteral(":") << text;
        return answer;
    }
    if (iconKind >= 0 && iconKind <= 2) {
        m_lbPic->setPixmap(QPixmap(
            RuntimeState::GetInstance()->GetIconPath(QStringLiteral("Warning_tip"), QStringLiteral("MainWnd"))));
    } else {
        m_lbPic->clear();
    }
    m_Tips->setText(text);
    // The prompt grows downwards with its text, so that every line can be read.
    const int grow =
        std::min(kMostTextHeight, static_cast<PromptText*>(m_Tips)->NeededHeight(kTextWidth)) - kTextHeight;
    if (grow > 0) {
        m_Tips->setGeometry(120, 20, kTextWidth, kTextHeight + grow);
        m_strip->move(m_strip->x(), 110 + grow);
        setMaximumHeight(180 + grow);
        setMinimumHeight(180 + grow);
        resize(width(), 180 + grow);
    }
    if (hideCancel)
        m_CancelBtn->hide();
    if (!title.isEmpty())
        SetWndTitle(title);
    // Modal before it is shown: a prompt already on the screen would stay blocked by a modal
    // dialog under it (a wrong password at the lock), out of the operator's reach.
    setWindowModality(Qt::ApplicationModal);
    show();
    m_OKBtn->setFocus();
    return exec() == QDialog::Accepted ? 1 : 0;
}

void TipsDlg::onOkClicked() {
    accept();
}

void TipsDlg::onCancelClicked() {
    reject();
}

void TipsDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_OKBtn->hasFocus())
            onOkClicked();
        else if (m_CancelBtn->hasFocus())
            onCancelClicked();
    }
    event->accept();
}

void TipsDlg::SetTestAnswer(int answer) {
    g_testAnswer.store(answer);
}

void TipsDlg::ClearTestAnswer() {
    g_testAnswer.store(-1);
}
