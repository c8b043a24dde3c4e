#include "CBusManagePage.h"

#include "PageNameLabel.h"

CBusManagePage::CBusManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBusManagePage"));
    ShowPageName(this, QStringLiteral("Tab.Business"));
}

void CBusManagePage::slot_showBusImage() {
    show();
}
