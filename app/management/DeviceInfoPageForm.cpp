/*
 * Creates the widgets of the device info dialog in code and lays them out as a two-column grid of
 * labels and inputs above a centred row of two buttons. SetupUi gets its widgets from Make, which
 * ties parent and object name together, then walks a table of pairs to place them. Qt's parent
 * tree owns the widgets, so the pointers kept in the form dangle once the dialog is deleted.
 * Captions, combo box items and signal connections are not set here.
 */
#include "DeviceInfoPageForm.h"

#include "CPictureButton.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The name becomes the Qt object name, so findChild and style sheets can address the widget; the
// calls below pass the member's own name.
template <class Widget> Widget* Make(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

void DeviceInfoPageForm::SetupUi(QDialog* dialog, QVBoxLayout* layout) {
    dialog->setObjectName(QStringLiteral("DeviceInfoPage"));
    dialog->resize(400, 420);
    uponWidget = Make<QWidget>(dialog, "uponWidget");
    auto* grid = new QGridLayout(uponWidget);
    grid->setContentsMargins(30, 16, 30, 8);
    grid->setVerticalSpacing(8);
    labeldevname = Make<QLabel>(uponWidget, "labeldevname");
    m_devName = Make<QLineEdit>(uponWidget, "m_devName");
    labelmodel = Make<QLabel>(uponWidget, "labelmodel");
    m_cmbDevModel = Make<QComboBox>(uponWidget, "m_cmbDevModel");
    labeldevtype = Make<QLabel>(uponWidget, "labeldevtype");
    m_cmbDevType = Make<QComboBox>(uponWidget, "m_cmbDevType");
    labeldevlogintype = Make<QLabel>(uponWidget, "labeldevlogintype");
    m_cmbLoginType = Make<QComboBox>(uponWidget, "m_cmbLoginType");
    labeldevip = Make<QLabel>(uponWidget, "labeldevip");
    m_devIp = Make<QLineEdit>(uponWidget, "m_devIp");
    labeldevport = Make<QLabel>(uponWidget, "labeldevport");
    m_devPort = Make<QLineEdit>(uponWidget, "m_devPort");
    labemac_serial = Make<QLabel>(uponWidget, "labemac_serial");
    m_macAdd = Make<QLineEdit>(uponWidget, "m_macAdd");
    labeldevusername = Make<QLabel>(uponWidget, "labeldevusername");
    m_userName = Make<QLineEdit>(uponWidget, "m_userName");
    labeldevpwd = Make<QLabel>(uponWidget, "labeldevpwd");
    m_passWord = Make<QLineEdit>(uponWidget, "m_passWord");
    labelGroupName = Make<QLabel>(uponWidget, "labelGroupName");
    m_cmbGroupName = Make<QComboBox>(uponWidget, "m_cmbGroupName");
    // The order here is the order on screen: the loop puts pair i in grid row i, so labeldevname
    // lands in row 0 and labelGroupName in row 9.
    const QPair<QLabel*, QWidget*> rows[] = {
        {labeldevname, m_devName},           {labelmodel, m_cmbDevModel},    {labeldevtype, m_cmbDevType},
        {labeldevlogintype, m_cmbLoginType}, {labeldevip, m_devIp},          {labeldevport, m_devPort},
        {labemac_serial, m_macAdd},          {labeldevusername, m_userName}, {labeldevpwd, m_passWord},
        {labelGroupName, m_cmbGroupName},
    };
    int row = 0;
    for (const auto& r : rows) {
        r.second->setMinimumHeight(24);
        grid->addWidget(r.first, row, 0);
        grid->addWidget(r.second, row, 1);
        ++row;
    }
    // Spare width goes to the inputs; the label column stays as wide as its widest label.
    grid->setColumnStretch(1, 1);
    m_passWord->setEchoMode(QLineEdit::Password);

    widgetdown = Make<QWidget>(dialog, "widgetdown");
    auto* buttons = new QHBoxLayout(widgetdown);
    buttons->setContentsMargins(30, 8, 30, 16);
    m_btnSave = Make<CPictureButton>(widgetdown, "m_btnSave");
    m_btnCancel = Make<CPictureButton>(widgetdown, "m_btnCancel");
    for (CPictureButton* button : {m_btnSave, m_btnCancel})
        button->setFixedSize(100, 24);
    // This stretch and its equal at the end keep the two buttons centred at any width.
    buttons->addStretch(1);
    buttons->addWidget(m_btnSave);
    buttons->addSpacing(20);
    buttons->addWidget(m_btnCancel);
    buttons->addStretch(1);

    layout->addWidget(uponWidget, 1);
    layout->addWidget(widgetdown);
    // Pins the first three inputs; the later ones follow in order of creation, Qt's default.
    QWidget::setTabOrder(m_devName, m_cmbDevModel);
    QWidget::setTabOrder(m_cmbDevModel, m_cmbDevType);
}
