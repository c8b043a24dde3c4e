#include "TipsDlg.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <atomic>

namespace {
std::atomic<int> g_testAnswer{-1};

int TestAnswer() {
    const int set = g_testAnswer.load();
    if (set >= 0)
        return set;
    const QByteArray env = qgetenv("VELMO_TIPS_ANSWER");
    return env.isEmpty() ? -1 : env.toInt();
}
} // namespace

TipsDlg::TipsDlg(QWidget* parent) : QDialog(parent) {
    m_labIcon = new QLabel(this);
    m_labText = new QLabel(this);
    m_labText->setWordWrap(true);
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(m_labIcon);
    top->addWidget(m_labText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

TipsDlg::~TipsDlg() = default;

int TipsDlg::ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) {
    const int answer = TestAnswer();
    if (answer >= 0) {
        qDebug().noquote() << "TipsDlg:" << title + QStringLiteral(":") << text;
        return answer;
    }
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxInformation,
                                                   QStyle::SP_MessageBoxQuestion};
    const int kind = (iconKind >= 0 && iconKind < 3) ? iconKind : 0;
    m_labIcon->setPixmap(style()->standardIcon(icons[kind]).pixmap(32, 32));
    m_labText->setText(text);
    setWindowTitle(title);
    m_btnCancel->setVisible(!hideCancel);
    return exec() == QDialog::Accepted ? 1 : 0;
}

void TipsDlg::SetTestAnswer(int answer) {
    g_testAnswer.store(answer);
}

void TipsDlg::ClearTestAnswer() {
    g_testAnswer.store(-1);
}
