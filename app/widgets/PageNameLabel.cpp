#include "PageNameLabel.h"

#include "CInitLanguage.h"

#include <QLabel>
#include <QVBoxLayout>

void ShowPageName(QWidget* page, const QString& key) {
    auto* label = new QLabel(CInitLanguage::GetInstance()->GetText(key), page);
    label->setObjectName(QStringLiteral("pageName"));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
}
