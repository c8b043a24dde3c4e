/*
 * Shows a device's login and network settings in a dialog and takes the operator's edits, either
 * to change a known device's network data or, after SetAddMode(), to add the device to a group.
 * The dialog is filled from a search result or from a device record, and both ways go through
 * Fill(), which sets the members and the edits together. OK checks the input, copies the edits
 * back into the members and accepts; a problem shows a tip and leaves the dialog open. The outcome
 * stays in the members, for use once the dialog was accepted.
 */
#include "CChangeDeviceNetWidget.h"

#include "CChangeDeviceNetWidgetForm.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CommonHelpers.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "GroupComboFill.h"
#include "NetworkInputCheck.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <cstring>

namespace {

// Zero-fills the field, then writes the text cut at a character boundary.
void WriteField(char* field, size_t size, const QString& text) {
    std::memset(field, 0, size);
    CopyTextField(field, size, text);
}

QString OctetsText(const uint8_t* octets) {
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

} // namespace

CChangeDeviceNetWidget::CChangeDeviceNetWidget(QWidget* parent)
    : CTitleDialog(parent), ui(std::make_unique<CChangeDeviceNetWidgetForm>()) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    // Creates the widgets that everything below uses, so it has to come first.
    ui->SetupUi(this, ContentLayout());
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {
        {ui->groupBox_3, "Dev.Device info"}, {ui->m_lbMAC, "Dev.Device MAC:"},      {ui->m_lbFAC, "Dev.Model:"},
        {ui->groupBox, "Dev.Login Info"},    {ui->m_lbUserName, "Dev.User name:"},  {ui->m_lbPassword, "Dev.PassWord:"},
        {ui->groupBox_2, "Dev.Net Info"},    {ui->m_lbIpAddr, "Dev.IP:"},           {ui->m_lbSubMask, "Dev.SubMask:"},
        {ui->m_lbGateWay, "Dev.GateWay:"},   {ui->m_lbTcpPort, "Dev.Device port:"}, {ui->m_btnOk, "OK"},
        {ui->m_btnCancel, "Cancel"}};
    // Labels, group boxes and buttons take their text through different calls, so the type picks
    // the call. The last branch casts without a check: an entry that is neither label nor group
    // box must be a button.
    for (const auto& t : texts) {
        if (auto* label = qobject_cast<QLabel*>(t.widget))
            label->setText(LanguageText(t.key));
        else if (auto* box = qobject_cast<QGroupBox*>(t.widget))
            box->setTitle(LanguageText(t.key));
        else
            static_cast<QAbstractButton*>(t.widget)->setText(LanguageText(t.key));
    }
    // The dialog starts out for changing a known device: the user name is fixed and there is no
    // group to choose. SetAddMode() turns both round.
    ui->m_edUserName->setEnabled(false);
    ui->m_lbGroup->hide();
    ui->comboBox_group->hide();
    SetWndTitle(LanguageText("Dev.change Net information of device"));
    RuntimeState* state = RuntimeState::GetInstance();
    for (CPictureButton* button : {ui->m_btnOk, ui->m_btnCancel})
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    connect(ui->m_btnOk, &QAbstractButton::clicked, this, &CChangeDeviceNetWidget::slot_onbtnOk);
    connect(ui->m_btnCancel, &QAbstractButton::clicked, this, &CChangeDeviceNetWidget::slot_onbtnCancel);
    // As tall as its rows ask, none squeezed.
    FitHeightToContents();
}

CChangeDeviceNetWidget::~CChangeDeviceNetWidget() = default;

// The address is kept twice: in m_network, which OK overwrites, and in m_reportedAddress, which
// stays as given for the check in NetworkProblem(). Mask and gateway are not touched here.
void CChangeDeviceNetWidget::Fill(const QString& address, int port, const QString& user, const QString& password,
                                  const QString& mac, int fac) {
    WriteField(m_network.address, sizeof m_network.address, address);
    m_reportedAddress = address;
    m_network.port = port;
    WriteField(m_userName, sizeof m_userName, user);
    // The password is not shown: its edit is cleared below, and the full text is kept here for OK
    // to use if the operator types nothing.
    m_keptPassword = password.toUtf8();
    WriteField(m_passWord, sizeof m_passWord, password);
    ui->m_edUserName->setText(user);
    ui->m_edPassWord->clear();
    ui->m_lbMACinfo->setText(mac);
    SdkInfo sdk;
    // When the lookup does not return 0, the model label keeps the text it had.
    if (DataCenter::GetInstance()->GetSdkInfo(fac, &sdk) == 0)
        ui->m_lbFACinfo->setText(CInitLanguage::GetInstance()->GetText(RecordText(sdk.info, sizeof sdk.info)));
    // Read back from the field and not from the argument, so the operator sees the address as it
    // fitted there.
    ui->m_edIp->setText(RecordText(m_network.address, sizeof m_network.address));
    ui->m_edTCP->setText(QString::number(m_network.port));
}

void CChangeDeviceNetWidget::FillFromSearchResult(const DeviceSearchResult& answer) {
    Fill(RecordText(answer.address, sizeof answer.address), answer.port,
         RecordText(answer.userName, sizeof answer.userName), RecordText(answer.password, sizeof answer.password),
         RecordText(answer.mac, sizeof answer.mac), answer.fac);
    // The bytes are copied into a block of the right type, which avoids reading the answer through
    // a cast pointer with the wrong alignment. netConfig must hold at least sizeof block bytes.
    NetCommonLayout block;
    std::memcpy(&block, &answer.netConfig, sizeof block);
    ui->m_edSubMask->setText(OctetsText(block.netmask));
    ui->m_edGateWay->setText(OctetsText(block.gateway));
}

// Only the login, address, port, MAC and model come from the record; the mask and gateway edits
// keep what they had.
void CChangeDeviceNetWidget::FillFromDevice(const DEVICE_INFO& device) {
    Fill(RecordText(device.Adress, sizeof device.Adress), device.Port,
         RecordText(device.UserName, sizeof device.UserName), RecordText(device.PassWord, sizeof device.PassWord),
         RecordText(device.MAC, sizeof device.MAC), device.DevFac);
}

// Reuses the network box for the group: it gets a new title, its network rows are hidden and the
// group row appears. No method here switches back.
void CChangeDeviceNetWidget::SetAddMode(int groupId) {
    ui->groupBox_2->setTitle(LanguageText("Dev.Device Group"));
    ui->m_lbGroup->setText(LanguageText("Dev.Group Name:"));
    // The casts give the list one element type, which the loop needs, as the pointers are of
    // different widget classes.
    for (QWidget* widget : {static_cast<QWidget*>(ui->m_lbIpAddr), static_cast<QWidget*>(ui->m_edIp),
                            static_cast<QWidget*>(ui->m_lbSubMask), static_cast<QWidget*>(ui->m_edSubMask),
                            static_cast<QWidget*>(ui->m_lbGateWay), static_cast<QWidget*>(ui->m_edGateWay),
                            static_cast<QWidget*>(ui->m_lbTcpPort), static_cast<QWidget*>(ui->m_edTCP),
                            static_cast<QWidget*>(ui->groupBox_3)})
        widget->hide();
    ui->comboBox_group->show();
    ui->m_lbGroup->show();
    ui->m_edUserName->setEnabled(true);
    FillGroupCombo(groupId, ui->comboBox_group, true);
    SetWndTitle(LanguageText("Dev.add new device"));
    // From now on NetworkProblem() finds nothing to object to, and OK leaves the port as Fill()
    // set it.
    m_addMode = true;
    // The dialog closes up over the rows it hid: no empty band below the buttons. Before the
    // dialog is shown, the box whose rows were hidden and the panels holding it tell their new
    // size themselves.
    for (QWidget* panel = ui->groupBox_2; panel && panel != this; panel = panel->parentWidget())
        panel->updateGeometry();
    FitHeightToContents();
}

void CChangeDeviceNetWidget::FillGroupCombo(int groupId, QComboBox* combo, bool clear) {
    FillGroupComboDepthFirst(groupId, combo, clear);
}

// Returns null when all is well, otherwise the language key of the first problem found, addresses
// before port. In add mode the network edits are hidden, so the operator could not correct them
// and they are not checked.
const char* CChangeDeviceNetWidget::NetworkProblem() const {
    if (m_addMode)
        return nullptr;
    // Address, mask and gateway must be settings the device can work with together: the device
    // takes every field as given, an empty one as 0.0.0.0.
    if (const char* problem = NetworkInputCheck::SubnetProblem(ui->m_edIp->text(), ui->m_edSubMask->text(),
                                                               ui->m_edGateWay->text(), m_reportedAddress))
        return problem;
    return NetworkInputCheck::PortProblem(ui->m_edTCP->text());
}

void CChangeDeviceNetWidget::slot_onbtnOk() {
    // Checked before anything is written, so a refused OK leaves the members as they were.
    if (const char* problem = NetworkProblem()) {
        TipsDlg tip(this);
        tip.ShowTip(LanguageText(problem), LanguageText("System.Prompt"), true, 0);
        return;
    }
    WriteField(m_userName, sizeof m_userName, ui->m_edUserName->text());
    const QString typed = ui->m_edPassWord->text();
    // An empty edit means that the password stays as it was filled in, not that it becomes empty.
    WriteField(m_passWord, sizeof m_passWord, typed.isEmpty() ? QString::fromUtf8(m_keptPassword) : typed);
    WriteField(m_network.address, sizeof m_network.address, NetworkInputCheck::NormalIpv4(ui->m_edIp->text()));
    WriteField(m_network.netmask, sizeof m_network.netmask, NetworkInputCheck::NormalIpv4(ui->m_edSubMask->text()));
    WriteField(m_network.gateway, sizeof m_network.gateway, NetworkInputCheck::NormalIpv4(ui->m_edGateWay->text()));
    // An empty combo gives group 0; SetAddMode() is what fills it.
    m_groupId = ui->comboBox_group->count() > 0 ? ui->comboBox_group->currentData().toInt() : 0;
    // The port text has passed the check in NetworkProblem() by now; in add mode it was not
    // checked, so the filled port stands.
    if (!m_addMode)
        m_network.port = NetworkInputCheck::Port(ui->m_edTCP->text());
    // Comes last, because accepting ends the dialog and the members must hold the new values by
    // then.
    accept();
}

void CChangeDeviceNetWidget::slot_onbtnCancel() {
    reject();
}
