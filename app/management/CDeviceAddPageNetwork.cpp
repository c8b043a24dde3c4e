// The device-add page's network change of a found device (request 274) and its reply.
#include "CDeviceAddPage.h"

#include "BusCodes.h"
#include "CChangeDeviceNetWidget.h"
#include "CConfigureHandle.h"
#include "CDeviceAddPageForm.h"
#include "CInitLanguage.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceOperations.h"
#include "RecordText.h"
#include "TipsDlg.h"

#include <QTableWidget>

#include <cstring>

int CDeviceAddPage::Prompt(const char* key, bool withCancel) {
    TipsDlg tip(this);
    // The third argument is the reverse of withCancel: true leaves the operator only an
    // acknowledgement, false offers a choice.
    return tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), !withCancel, 0);
}

void CDeviceAddPage::ShowPassingTip(const char* key) {
    // Without a DeviceOperations object the notice is silently dropped.
    if (DeviceOperations* operations = DeviceOperations::Get())
        operations->ShowTipMessage(LanguageText(key));
}

void CDeviceAddPage::slot_ChangeDevNetInfo() {
    QTableWidget* table = ui->m_searchtableWidget;
    const int row = table->currentRow();
    // StartNetworkChange dereferences the address cell unchecked, so its callers test it first. A
    // current row of -1 gives null cells and ends here too.
    if (!table->item(row, kAddressColumn) || !table->item(row, 0)) {
        Prompt("Tip.Please select a device!", false);
        return;
    }
    StartNetworkChange(row);
}

void CDeviceAddPage::slot_SearchItemDbClicked(QTableWidgetItem* item) {
    if (!item || !ui->m_searchtableWidget->item(item->row(), kAddressColumn))
        return;
    StartNetworkChange(item->row());
}

// The row must have an address cell. Only the address is filled in before the lookup, which
// completes the answer or returns non-zero when it has none.
void CDeviceAddPage::StartNetworkChange(int row) {
    DeviceSearchResult answer{};
    CopyTextField(answer.address, sizeof answer.address, ui->m_searchtableWidget->item(row, kAddressColumn)->text());
    if (DataCenter::GetInstance()->GetSearchResultByAddress(&answer) != 0)
        return;
    // Only makers 0 and 10 go on to the dialog; for others the request ends without a prompt.
    if (answer.fac != 0 && answer.fac != 10)
        return;
    CChangeDeviceNetWidget dialog(this);
    dialog.FillFromSearchResult(answer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LOGININFO login;
    // The row travels with the request and comes back in the reply, where slot_ChangeDevInfoResult
    // uses it to find the cells to update.
    login.Row = row;
    login.DevFac = answer.fac;
    // This is the address before the change, which the reply handler later needs to find the
    // stored answer.
    CopyTextField(login.Adress, sizeof login.Adress, RecordText(answer.address, sizeof answer.address));
    login.Port = answer.port;
    // The lengths are those of the LOGININFO fields, so the dialog's buffers must be at least as
    // large.
    std::memcpy(login.UserName, dialog.m_userName, sizeof login.UserName);
    std::memcpy(login.PassWord, dialog.m_passWord, sizeof login.PassWord);
    CConfigureHandle::GetInstance()->ModifyDeviceNetwork(dialog.m_network, login);
}

// Only a failed login has its own message; other non-zero results share the general one, and both
// leave the table and the stored answer untouched.
void CDeviceAddPage::slot_ChangeDevInfoResult(int result, LOGININFO login, RQ_NET_CONFIGURE network) {
    if (result != 0) {
        Prompt(result == kNetworkChangeLoginFailed
                   ? "Tip.The device did not take the login (check the user name and password): nothing was changed."
                                       : "Tip.Change device net info error!",
               false);
        return;
    }
    const QString oldAddress = RecordText(login.Adress, sizeof login.Adress);
    // The stored answer is still filed under the old address, so that is the key for replacing it
    // with the new settings.
    DataCenter::GetInstance()->UpdateSearchResultAddress(oldAddress.toUtf8().constData(), network);
    QTableWidget* table = ui->m_searchtableWidget;
    if (QTableWidgetItem* address = table->item(login.Row, kAddressColumn)) {
        const QString newAddress = RecordText(network.address, sizeof network.address);
        if (address->text() == oldAddress)
            address->setText(newAddress);
        if (QTableWidgetItem* port = table->item(login.Row, kPortColumn))
            port->setText(QString::number(network.port));
        if (QTableWidgetItem* name = table->item(login.Row, 0))
            name->setText(newAddress);
    }
    ShowPassingTip("Tip.The Net information of selected device has been changed successfully");
}
