#include "TipsDlg.h"

#include "CInitLanguage.h"
#include "DialogButtonStyle.h"
#include "RuntimeState.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {
std::atomic<int> g_testAnswer{-1};

// The smallest prompt and where its parts lie in it.
constexpr int kDialogWidth = 425;
constexpr int kDialogHeight = 180;
constexpr int kTextLeft = 120;
constexpr int kTextTop = 20;
constexpr int kTextWidth = 291;
constexpr int kTextHeight = 91; // the text's room in the smallest prompt
constexpr int kStripLeft = 220;
constexpr int kStripTop = 110;
// What the prompt leaves free of the screen's room around it.
constexpr int kScreenMargin = 40;
// How much wider the prompt grows at each step when its text is taller than the screen allows.
constexpr int kWidthStep = 60;

// Words wrap at blanks; only a word longer than the line (a folder path) breaks inside.
QTextOption PromptOption() {
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The prompt's text laid out in lines at a width: each line with its place below the first.
class PromptLines {
public:
    PromptLines(const QString& text, const QFont& font, QPaintDevice* device, qreal width) {
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
            layout->setTextOption(PromptOption());
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, m_height));
                m_height += line.height();
            }
            layout->endLayout();
            m_layouts.push_back(std::move(layout));
        }
    }
    qreal Height() const { return m_height; }
    void Draw(QPainter* painter, const QPointF& at) const {
        for (const auto& layout : m_layouts)
            layout->draw(painter, at);
    }

private:
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    qreal m_height = 0;
};

// The prompt's text: wrapped at blanks, a long folder path broken where it must, so that it is
// shown whole rather than cut at the label's edge. text() is the text given.
class PromptText : public QLabel {
public:
    using QLabel::QLabel;
    // The height the text needs at the width given.
    int NeededHeight(int width) const {
        return int(std::ceil(PromptLines(text(), font(), const_cast<PromptText*>(this), width).Height()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QRect room = contentsRect();
        const PromptLines lines(text(), font(), this, room.width());
        // Centred from top to bottom, as a label centres its text.
        const qreal above = std::max<qreal>(0, (room.height() - lines.Height()) / 2);
        lines.Draw(&painter, QPointF(room.left(), room.top() + above));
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
    resize(kDialogWidth, kDialogHeight);
    setMinimumSize(kDialogWidth, kDialogHeight);
    setMaximumSize(kDialogWidth + 100, kDialogHeight);
    setStyleSheet(QString());

    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    m_lbPic = new QLabel(m_widget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setGeometry(20, 20, 91, 91);
    m_Tips = new PromptText(m_widget);
    m_Tips->setTextFormat(Qt::PlainText); // prompts quote names as they were typed
    m_Tips->setObjectName(QStringLiteral("m_Tips"));
    m_Tips->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    m_Tips->setWordWrap(true);

    auto* strip = m_strip = new QWidget(m_widget);
    strip->setObjectName(QStringLiteral("layoutWidget"));
    strip->setGeometry(kStripLeft, kStripTop, 171, 36);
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
    FitToText();
    if (hideCancel)
        m_CancelBtn->hide();
    if (!title.isEmpty())
        SetWndTitle(title);
    // Modal before it is shown: a prompt already on the screen would stay blocked by a modal
    // dialog under it (a wrong password at the lock), out of the operator's reach.
    setWindowModality(Qt::ApplicationModal);
    show();
    KeepOnScreen();
    m_OKBtn->setFocus();
    return exec() == QDialog::Accepted ? 1 : 0;
}

void TipsDlg::FitToText() {
    // Measured in the font the style sheets give the text when it is shown.
    m_Tips->ensurePolished();
    const auto* tips = static_cast<const PromptText*>(m_Tips);
    const QWidget* near = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = near ? QGuiApplication::screenAt(near->geometry().center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int mostWidth = std::max(kDialogWidth, room.width() - kScreenMargin);
    const int mostTextHeight = std::max(kTextHeight, room.height() - kScreenMargin - (kDialogHeight - kTextHeight));
    // The prompt grows downwards with its text, so that every line can be read; a text taller than
    // the screen allows makes it wider first.
    int textWidth = kTextWidth;
    int needed = tips->NeededHeight(textWidth);
    while (needed > mostTextHeight && kDialogWidth + textWidth + kWidthStep - kTextWidth <= mostWidth) {
        textWidth += kWidthStep;
        needed = tips->NeededHeight(textWidth);
    }
    const int textHeight = std::clamp(needed, kTextHeight, mostTextHeight);
    const int grow = textHeight - kTextHeight;
    const int widen = textWidth - kTextWidth;
    m_Tips->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);
    m_strip->move(kStripLeft + widen, kStripTop + grow);
    const QSize size(kDialogWidth + widen, kDialogHeight + grow);
    // Least size first: the form takes the room the dialog's least size leaves it, with the text and
    // the buttons in it; a form kept at its first height would hide the buttons under the dialog's
    // bare background.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(size);
    RefitForm(m_widget);
    setMaximumSize(size);
    resize(size);
    // Within the screen's room, whatever it was placed over.
    m_room = room;
}

bool TipsDlg::ShowsWholeText() const {
    return static_cast<const PromptText*>(m_Tips)->NeededHeight(m_Tips->contentsRect().width()) <=
           m_Tips->contentsRect().height();
}

void TipsDlg::KeepOnScreen() {
    if (m_room.isEmpty())
        return;
    const QRect frame = frameGeometry();
    QPoint at = frame.topLeft();
    at.setX(std::clamp(at.x(), m_room.left(), std::max(m_room.left(), m_room.right() + 1 - frame.width())));
    at.setY(std::clamp(at.y(), m_room.top(), std::max(m_room.top(), m_room.bottom() + 1 - frame.height())));
    if (at != frame.topLeft())
        move(at);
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
