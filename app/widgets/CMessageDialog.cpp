/*
 * Puts one label at a fixed place on a small dialog and lets callers replace its text.
 */
#include "CMessageDialog.h"

#include <QLabel>

CMessageDialog::CMessageDialog(QWidget* parent) : CTitleDialog(parent) {
    resize(370, 92);
    setStyleSheet(QString());
    // Placed on the dialog itself, outside both layouts.
    m_labelText = new QLabel(this);
    // Plain text shows markup characters in a message as they are.
    m_labelText->setTextFormat(Qt::PlainText);
    m_labelText->setObjectName(QStringLiteral("m_labelText"));
    m_labelText->setGeometry(70, 10, 251, 71);
}

void CMessageDialog::SetText(const QString& text) {
    m_labelText->setText(text);
}
