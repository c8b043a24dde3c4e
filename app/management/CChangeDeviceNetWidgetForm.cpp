/*
 * Builds the widgets of the network settings dialog as three boxes of label and field rows with a
 * centred button pair beneath. It sets no texts, connects no signals and hides nothing; the dialog
 * that owns the form does that for the mode it is in. SetupUi has to run before the form's
 * pointers are used, as they are null until then.
 */
#include "CChangeDeviceNetWidgetForm.h"

#include "CPictureButton.h"
#include "FormWidgets.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A box of label and field rows.
QGridLayout* Rows(QGroupBox* box, std::initializer_list<QPair<QLabel*, QWidget*>> rows) {
    // A layout constructed on the box becomes the box's own, so the widgets put into it need no
    // further placing. Rows follow the order of the list.
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const auto& r : rows) {
        r.second->setMinimumHeight(22);
        grid->addWidget(r.first, row, 0);
        grid->addWidget(r.second, row, 1);
        ++row;
    }
    // The field column takes the spare width; the labels keep the width their text needs.
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

void CChangeDeviceNetWidgetForm::SetupUi(QDialog* dialog, QVBoxLayout* layout) {
    dialog->setObjectName(QStringLiteral("CChangeDeviceNetWidget"));
    dialog->resize(360, 400);

    groupBox_3 = Named<QGroupBox>(dialog, "groupBox_3");
    m_lbMAC = Named<QLabel>(groupBox_3, "m_lbMAC");
    m_lbMACinfo = Named<QLabel>(groupBox_3, "m_lbMACinfo");
    m_lbFAC = Named<QLabel>(groupBox_3, "m_lbFAC");
    m_lbFACinfo = Named<QLabel>(groupBox_3, "m_lbFACinfo");
    // What the device reported, shown as it came, never as markup.
    m_lbMACinfo->setTextFormat(Qt::PlainText);
    m_lbFACinfo->setTextFormat(Qt::PlainText);
    Rows(groupBox_3, {{m_lbMAC, m_lbMACinfo}, {m_lbFAC, m_lbFACinfo}});

    groupBox = Named<QGroupBox>(dialog, "groupBox");
    m_lbUserName = Named<QLabel>(groupBox, "m_lbUserName");
    m_edUserName = Named<QLineEdit>(groupBox, "m_edUserName");
    m_lbPassword = Named<QLabel>(groupBox, "m_lbPassword");
    m_edPassWord = Named<QLineEdit>(groupBox, "m_edPassWord");
    Rows(groupBox, {{m_lbUserName, m_edUserName}, {m_lbPassword, m_edPassWord}});
    // The limit counts characters, not bytes: 64 characters can take more than 64 bytes in UTF-8,
    // so code copying the text into a char[64] still has to bound it.
    m_edUserName->setMaxLength(64);
    m_edPassWord->setMaxLength(64);
    m_edPassWord->setEchoMode(QLineEdit::Password);

    groupBox_2 = Named<QGroupBox>(dialog, "groupBox_2");
    m_lbIpAddr = Named<QLabel>(groupBox_2, "m_lbIpAddr");
    m_edIp = Named<QLineEdit>(groupBox_2, "m_edIp");
    m_lbSubMask = Named<QLabel>(groupBox_2, "m_lbSubMask");
    m_edSubMask = Named<QLineEdit>(groupBox_2, "m_edSubMask");
    m_lbGateWay = Named<QLabel>(groupBox_2, "m_lbGateWay");
    m_edGateWay = Named<QLineEdit>(groupBox_2, "m_edGateWay");
    m_lbGroup = Named<QLabel>(groupBox_2, "m_lbGroup");
    comboBox_group = Named<QComboBox>(groupBox_2, "comboBox_group");
    m_lbTcpPort = Named<QLabel>(groupBox_2, "m_lbTcpPort");
    m_edTCP = Named<QLineEdit>(groupBox_2, "m_edTCP");
    // The group list shares the grid with the network edits, so one box serves both modes and the
    // rows not wanted can be hidden.
    Rows(groupBox_2, {{m_lbIpAddr, m_edIp},
                      {m_lbSubMask, m_edSubMask},
                      {m_lbGateWay, m_edGateWay},
                      {m_lbGroup, comboBox_group},
                      {m_lbTcpPort, m_edTCP}});
    // The longest dotted IPv4 text has 15 characters, so 20 is ample. The limit does not check the
    // form of the text.
    for (QLineEdit* edit : {m_edIp, m_edSubMask, m_edGateWay})
        edit->setMaxLength(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 12);
    m_btnOk = Named<CPictureButton>(dialog, "m_btnOk");
    m_btnCancel = Named<CPictureButton>(dialog, "m_btnCancel");
    for (CPictureButton* button : {m_btnOk, m_btnCancel})
        button->setFixedSize(80, 24);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addSpacing(20);
    buttons->addWidget(m_btnCancel);
    buttons->addStretch(1);

    // No bottom margin here, because the button row brings its own 12 pixels.
    layout->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(groupBox_3);
    layout->addWidget(groupBox);
    layout->addWidget(groupBox_2);
    layout->addLayout(buttons);
}
