#include "CPersonnelManagePage.h"

#include "PageNameLabel.h"

CPersonnelManagePage::CPersonnelManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CPersonnelManagePage"));
    ShowPageName(this);
}
