/*
 * Builds a small dialog with a label and an OK button at fixed places, then runs it modally. The
 * constructor sets up all that stays the same; ShowVersion fills in text and title before exec(),
 * whose result tells OK from closing.
 */
#include "VersionDlg.h"

#include "CInitLanguage.h"
#include "DialogButtonStyle.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

VersionDlg::VersionDlg(QWidget* parent) : CTitleDialog(parent) {
    resize(425, 180);
    setMinimumSize(425, 180);
    // The width may grow by 100 pixels, while the height is fixed at 180.
    setMaximumSize(525, 180);
    setStyleSheet(QString());

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("widget"));
    m_versionInfo = new QLabel(form);
    m_versionInfo->setObjectName(QStringLiteral("m_versionInfo"));
    m_versionInfo->setGeometry(90, 10, 231, 101);
    m_versionInfo->setWordWrap(true);
    m_OKBtn = new QToolButton(form);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    // The button ends at x 401 and y 151, inside the smallest dialog of 425 by 180.
    m_OKBtn->setGeometry(320, 120, 81, 31);
    m_OKBtn->setMinimumSize(81, 31);
    m_OKBtn->setStyleSheet(DialogButtonStyle());
    m_OKBtn->setText(CInitLanguage::GetInstance()->GetText(QStringLiteral("OK")));
    AddForm(form);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(m_OKBtn, &QToolButton::clicked, this, &VersionDlg::onOkClicked);
}

int VersionDlg::ShowVersion(const QString& text) {
    m_versionInfo->setText(text);
    SetWndTitle(CInitLanguage::GetInstance()->GetText(QStringLiteral("Velmo3 Version Information")));
    return exec() == QDialog::Accepted ? 1 : 0;
}

void VersionDlg::onOkClicked() {
    // Ends exec() with Accepted, which ShowVersion turns into 1.
    accept();
}
