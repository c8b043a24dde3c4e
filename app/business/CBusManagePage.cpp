#include "CBusManagePage.h"

#include "PageNameLabel.h"

CBusManagePage::CBusManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBusManagePage"));
    ShowPageName(this);
}

void CBusManagePage::slot_showBusImage() {
    show();
}
