/*
 * Fills a bare page with its own object name; the page must not have a layout yet.
 */
#include "PageNameLabel.h"

#include <QLabel>
#include <QVBoxLayout>

void ShowPageName(QWidget* page) {
    auto* label = new QLabel(page->objectName(), page);
    label->setObjectName(QStringLiteral("pageName"));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
}
