#include "CSystemManagePage.h"

#include "PageNameLabel.h"

CSystemManagePage::CSystemManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSystemManagePage"));
    ShowPageName(this);
}
