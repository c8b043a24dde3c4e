/*
 * Drives the dialog that adds or edits one device: the fields are filled from a record, checked,
 * copied back into it and handed to DeviceOperations. The constructor fills the lists before it
 * connects their signals; Init then sets the mode and loads an existing record. On OK,
 * FirstInvalid must pass before WriteRecord overwrites m_record, and the dialog is accepted only
 * when the operation returns 0. Two members hold what the fields cannot tell: m_keptPassword is
 * the password behind an empty field, and m_shownDefaultPort is the port text put there by the
 * dialog rather than the operator.
 */
#include "DeviceInfoPage.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CommonHelpers.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceInfoPageForm.h"
#include "DeviceOperations.h"
#include "GroupComboFill.h"
#include "NetworkInputCheck.h"
#include "OperationLogPost.h"
#include "OrgRecord.h"
#include "PasswordCipher.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include <cstring>

namespace {

// These values are stored in the record's bIp and serve as item data of the login list. LoginDdns
// has no list entry, and reading code treats 3 to 5 alike as cloud ID types.
enum LoginType { LoginIp = 0, LoginDomain = 1, LoginDdns = 2, LoginP2p = 3 };

// The number is what goes into DevType and what SelectDeviceType searches for, so entries may
// change places but not numbers.
const struct {
    const char* key;
    int type;
} kDeviceTypes[] = {{"Dev.DVR", 1}, {"Dev.IPC", 2}, {"Dev.IPCQ5", 3}, {"Dev.NVR", 4}, {"Dev.HVR", 5}};

// Order matters: InitForm selects row 0, and LockFieldsForMode recognises the cloud type by row 2.
const struct {
    const char* key;
    int mode;
} kLoginTypes[] = {{"Dev.IP", LoginIp}, {"Dev.Domain", LoginDomain}, {"Dev.P2P_V1", LoginP2p}};

// What choosing a model fills in. A null password key means no default password, a null port the
// OEM's default port, a device type of 0 leaves the type list as it is.
struct ModelDefault {
    // Compared with the item data of the model list, which is the same number that the record
    // keeps in DevFac.
    int fac;
    int deviceType;
    bool lockType;
    const char* passwordKey;
    const char* password;
    const char* port;
};
// A model without a row here gets the OEM's default port, no default password and an unlocked type
// list. Choosing model 6, for example, selects device type 2 and offers port 6666.
const ModelDefault kModelDefaults[] = {
    {1, 2, true, nullptr, nullptr, nullptr},     {3, 0, false, "Password3", "pelqo", "37777"},
    {4, 0, false, "Password4", "80716", "8000"}, {5, 0, false, nullptr, nullptr, "34567"},
    {6, 2, false, "Password6", "pelqo", "6666"}, {7, 0, false, "Password7", "pelqo", "554"},
    {9, 0, false, nullptr, nullptr, "80"},
};

// A model's default password from ../User/Config.ini, section DeviceDefaults (enciphered or, as
// older files hold it, plain), or the built-in value when the key is missing.
QString DefaultPassword(const ModelDefault& model) {
    // The caller must make sure passwordKey is not null, as slot_onCmbDevModel does. The test is
    // whether the key exists, so a key that is present wins over the built-in value even when it
    // is empty.
    const QString folder = AppPaths::GlobalUserFolder();
    if (!folder.isEmpty()) {
        const QSettings ini(folder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        const QString key = QStringLiteral("DeviceDefaults/") + QLatin1String(model.passwordKey);
        if (ini.contains(key))
            return DecipherSecret(ini.value(key).toString());
    }
    return QLatin1String(model.password);
}

// Zero-fills the field, then writes the text cut at a character boundary.
void WriteField(char* field, size_t size, const QString& text) {
    // The record's arrays are reused, so without the fill the tail of a longer old value would
    // remain behind the new text.
    std::memset(field, 0, size);
    CopyTextField(field, size, text);
}

// The data of the selected entry, or fallback when none is selected.
int SelectedData(const QComboBox* list, int fallback) {
    // Init leaves a list unselected when it lacks the record's value. A record with bIp 2, for
    // example, finds no login entry, and the fallback lets that 2 survive the save.
    return list->currentIndex() < 0 ? fallback : list->currentData().toInt();
}

} // namespace

DeviceInfoPage::DeviceInfoPage(QWidget* parent)
    : CTitleDialog(parent), ui(std::make_unique<DeviceInfoPageForm>()), m_record(new DEVICE_INFO) {
    ui->SetupUi(this, ContentLayout());
    InitForm();
    RuntimeState* state = RuntimeState::GetInstance();
    for (CPictureButton* button : {ui->m_btnSave, ui->m_btnCancel})
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    // Connected after InitForm, because adding the first item to an empty combo box already
    // changes its index and would run the login type slot during setup.
    connect(ui->m_btnSave, &QAbstractButton::clicked, this, &DeviceInfoPage::onOkClicked);
    connect(ui->m_btnCancel, &QAbstractButton::clicked, this, &DeviceInfoPage::onCancelClicked);
    // activated fires only on the operator's choice, so Init can select the record's model without
    // applying that model's defaults. The login list uses currentIndexChanged instead, because its
    // layout must also follow selections made by code.
    connect(ui->m_cmbDevModel, QOverload<int>::of(&QComboBox::activated), this, &DeviceInfoPage::slot_onCmbDevModel);
    connect(ui->m_cmbLoginType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceInfoPage::slot_OnChangeLoginType);
}

DeviceInfoPage::~DeviceInfoPage() {
    delete m_record;
}

void DeviceInfoPage::InitForm() {
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {{ui->labeldevname, "Dev.Device name:"},
                 {ui->labeldevip, "Dev.Device Domain/IP:"},
                 {ui->labeldevport, "Dev.Device port:"},
                 {ui->labeldevusername, "Dev.User name:"},
                 {ui->labeldevpwd, "Dev.PassWord:"},
                 {ui->labemac_serial, "Dev.Device MAC:"},
                 {ui->labelmodel, "Dev.Model:"},
                 {ui->labeldevtype, "Dev.Device type:"},
                 {ui->labeldevlogintype, "Dev.Login type:"},
                 {ui->labelGroupName, "Dev.Group Name:"}};
    // Every widget in the table has to be a QLabel, since static_cast does not check it.
    for (const auto& t : texts)
        static_cast<QLabel*>(t.widget)->setText(LanguageText(t.key));
    ui->m_btnSave->setText(LanguageText("Dev.Save"));
    ui->m_btnCancel->setText(LanguageText("Cancel"));

    ui->m_devName->setMaxLength(16);
    ui->m_devIp->setMaxLength(64);
    ui->m_devPort->setMaxLength(10);
    // Remembered so that slot_onCmbDevModel can later tell this default from a port the operator
    // typed.
    m_shownDefaultPort = DefaultPort();
    ui->m_devPort->setText(m_shownDefaultPort);
    ui->m_userName->setMaxLength(64);
    ui->m_userName->setText(QStringLiteral("admin"));
    ui->m_passWord->setMaxLength(64);
    ui->m_macAdd->setMaxLength(32);

    DataCenter* store = DataCenter::GetInstance();
    SdkInfo sdk;
    // The store answers 0 while it delivers an entry. The fac number goes in as item data, so the
    // visible text can be translated without affecting the lookup in Init or the value WriteRecord
    // stores.
    for (int more = store->GetFirstSdkInfo(&sdk); more == 0; more = store->GetNextSdkInfo(&sdk))
        ui->m_cmbDevModel->addItem(CInitLanguage::GetInstance()->GetText(RecordText(sdk.info, sizeof sdk.info)),
                                   int(sdk.fac));
    for (const auto& login : kLoginTypes)
        ui->m_cmbLoginType->addItem(LanguageText(login.key), login.mode);
    ui->m_cmbLoginType->setCurrentIndex(0);
    for (const auto& type : kDeviceTypes)
        ui->m_cmbDevType->addItem(LanguageText(type.key), type.type);
}

QString DeviceInfoPage::DefaultPort() {
    return RuntimeState::GetInstance()->GetOEMType() == 2 ? QStringLiteral("3333") : QStringLiteral("34567");
}

void DeviceInfoPage::FillGroupList(int groupId, QComboBox* list, bool clear) {
    FillGroupComboDepthFirst(groupId, list, clear);
}

void DeviceInfoPage::Init(int rootGroupId, const DEVICE_INFO* record, bool found) {
    m_nRootGroup = rootGroupId;
    ui->m_cmbGroupName->setEditable(false);
    FillGroupList(rootGroupId, ui->m_cmbGroupName, true);
    // A new device keeps the defaults InitForm put into the fields, so nothing more is loaded.
    if (!record) {
        m_nMode = ModeNew;
        SetWndTitle(LanguageText("Dev.add new device"));
        FitHeightToContents();
        return;
    }
    if (found) {
        m_nMode = ModeFound;
        SetWndTitle(LanguageText("Dev.add new device"));
        ui->m_cmbDevModel->setEnabled(false);
    } else {
        m_nMode = ModeEdit;
        SetWndTitle(LanguageText("Dev.change local device information"));
    }
    // The dialog works on its own copy, so the caller's record stays unchanged whether or not the
    // operator saves.
    m_record->CopyDeviceInfo(*record);
    const DEVICE_INFO& r = *m_record;

    // This must follow the mode and record assignments and precede the field texts. A changed
    // index runs slot_OnChangeLoginType at once, which reads both and writes the default port, and
    // for a cloud device clears m_macAdd; set earlier, the record's values would be lost.
    ui->m_cmbLoginType->setCurrentIndex(ui->m_cmbLoginType->findData(int(r.bIp)));
    // Set after the slot has run: for a type missing from the list, such as 2, the slot falls back
    // to the IP layout and its caption, which is replaced here.
    if (r.bIp == LoginIp || r.bIp == LoginDomain)
        ui->labeldevip->setText(LanguageText("Dev.Device Domain/IP:"));
    else if (r.bIp == LoginDdns)
        ui->labeldevip->setText(LanguageText("Dev.Device Serial Num:"));
    else if (r.bIp >= LoginP2p && r.bIp <= 5)
        ui->labeldevip->setText(LanguageText("Dev.Device Cloud ID:"));

    const QString address = RecordText(r.Adress, sizeof r.Adress);
    const QString name = RecordText(r.DevName, sizeof r.DevName);
    ui->m_devIp->setText(address);
    ui->m_devPort->setText(QString::number(r.Port));
    // A nameless device is offered its address as name, since FirstInvalid refuses an empty name
    // field.
    ui->m_devName->setText(name.isEmpty() ? address : name);
    ui->m_userName->setText(RecordText(r.UserName, sizeof r.UserName));
    ui->m_passWord->clear();
    m_keptPassword = RecordText(r.PassWord, sizeof r.PassWord);
    ui->m_macAdd->setText(RecordText(r.MAC, sizeof r.MAC));
    // A cloud device keeps its ID in Adress but is edited through m_macAdd, so the text moves to
    // that field. WriteRecord moves it back for LoginP2p.
    if (r.bIp >= LoginP2p && r.bIp <= 5) {
        ui->m_macAdd->setText(address);
        ui->m_devIp->clear();
    }

    ui->m_cmbDevModel->setCurrentIndex(ui->m_cmbDevModel->findData(int(r.DevFac)));
    SelectDeviceType(r.DevType);
    // The port stays editable wherever it is shown: a device that moved to another port is given it
    // here.
    for (QWidget* field : {static_cast<QWidget*>(ui->m_devIp), static_cast<QWidget*>(ui->m_macAdd),
                           static_cast<QWidget*>(ui->m_cmbDevType)})
        field->setEnabled(false);
    // A group outside the listed subtree selects nothing, and WriteRecord then keeps the record's
    // OrgID.
    ui->m_cmbGroupName->setCurrentIndex(ui->m_cmbGroupName->findData(qint64(r.OrgID)));
    // Called after the loop above, which disables m_macAdd, because this call enables it again for
    // a cloud device.
    LockFieldsForMode();
    FitHeightToContents();
}

void DeviceInfoPage::SelectDeviceType(int type) {
    ui->m_cmbDevType->setCurrentIndex(ui->m_cmbDevType->findData(type));
}

void DeviceInfoPage::LockFieldsForMode() {
    if (m_nMode == ModeEdit) {
        for (QWidget* field : {static_cast<QWidget*>(ui->m_devIp), static_cast<QWidget*>(ui->m_cmbDevType),
                               static_cast<QWidget*>(ui->m_macAdd), static_cast<QWidget*>(ui->m_cmbLoginType),
                               static_cast<QWidget*>(ui->m_cmbGroupName)})
            field->setEnabled(false);
    }
    // Row 2 is the P2P entry of kLoginTypes. The test stands after the lock, so the cloud ID stays
    // editable even in edit mode.
    if (ui->m_cmbLoginType->currentIndex() == 2)
        ui->m_macAdd->setEnabled(true);
}

void DeviceInfoPage::slot_onCmbDevModel(int index) {
    const int fac = ui->m_cmbDevModel->itemData(index).toInt();
    const ModelDefault* model = nullptr;
    for (const ModelDefault& m : kModelDefaults)
        if (m.fac == fac)
            model = &m;
    // Unlocked first, so a lock set by the previously chosen model does not carry over. The type
    // handling runs before the mode check and so applies while editing too.
    ui->m_cmbDevType->setEnabled(true);
    if (model && model->deviceType != 0)
        SelectDeviceType(model->deviceType);
    if (model && model->lockType)
        ui->m_cmbDevType->setEnabled(false);
    // A managed device keeps the address, port, user name and password the operator sees: the
    // maker names the adapter, not where and how the device answers.
    if (m_nMode == ModeEdit)
        return;
    // A device being added takes the model's defaults where the operator has given nothing: a
    // field still empty or holding the default the dialog put there.
    const QString port = model && model->port ? QLatin1String(model->port) : DefaultPort();
    // Suppose the dialog put in 34567: choosing model 4 changes it to 8000, and model 7 then to
    // 554, because m_shownDefaultPort follows each step. A typed 9000 matches no remembered
    // default and stays. With the cloud login type the port field is disabled and is left alone.
    if (ui->m_devPort->isEnabled() &&
        (ui->m_devPort->text().isEmpty() || ui->m_devPort->text() == m_shownDefaultPort)) {
        ui->m_devPort->setText(port);
        m_shownDefaultPort = port;
    }
    if (ui->m_userName->text().isEmpty())
        ui->m_userName->setText(QStringLiteral("admin"));
    // The model's default password stands for a password field left empty.
    m_keptPassword = model && model->passwordKey ? DefaultPassword(*model) : QString();
}

// Without a selection (index -1) the dialog uses the IP layout.
void DeviceInfoPage::slot_OnChangeLoginType(int index) {
    const int mode = index < 0 ? LoginIp : ui->m_cmbLoginType->itemData(index).toInt();
    const bool p2p = mode == LoginP2p;
    // kLoginTypes supplies just these three modes, so this stops an entry added there before it
    // has a layout here.
    if (mode != LoginIp && mode != LoginDomain && !p2p)
        return;
    ui->labemac_serial->setText(LanguageText(p2p ? "Dev.Device Cloud ID:" : "Dev.Device MAC:"));
    ui->m_macAdd->setEnabled(p2p);
    ui->m_devIp->setEnabled(!p2p);
    ui->m_devPort->setEnabled(!p2p);
    for (QWidget* widget : {static_cast<QWidget*>(ui->m_devIp), static_cast<QWidget*>(ui->m_devPort),
                            static_cast<QWidget*>(ui->labeldevip), static_cast<QWidget*>(ui->labeldevport)})
        widget->setVisible(!p2p);
    // The dialog follows the rows it shows: no empty band where address and port were.
    FitHeightToContents();
    // m_macAdd changes its meaning from MAC address to cloud ID, so the old text must not pass for
    // an ID. When Init caused the change, it fills the field again afterwards.
    if (p2p) {
        ui->m_macAdd->clear();
        ui->m_devPort->clear();
        return;
    }
    // The cloud layout emptied the port, so the default is put back and remembered as the dialog's
    // own. During Init the record's port replaces it afterwards.
    m_shownDefaultPort = DefaultPort();
    ui->m_devPort->setText(m_shownDefaultPort);
    // Brings back the MAC that the cloud layout cleared. A new device has no loaded record to take
    // one from.
    if (m_nMode != ModeNew && m_record->MAC[0] != '\0')
        ui->m_macAdd->setText(RecordText(m_record->MAC, sizeof m_record->MAC));
    ui->labeldevip->setText(LanguageText("Dev.Device Domain/IP:"));
}

void DeviceInfoPage::Prompt(const char* key) {
    TipsDlg tip;
    tip.ShowTip(LanguageText(key), LanguageText("Dev.Dev manage"), true, 0);
}

const char* DeviceInfoPage::FirstInvalid(int loginType) const {
    // Host and port are checked only for the types that use them; the cloud layout hides both and
    // needs an ID instead. The result is a language key, which onOkClicked passes to Prompt.
    if (loginType == LoginIp || loginType == LoginDomain) {
        // An address the device could never answer at is not stored to be retried for ever.
        if (const char* problem = NetworkInputCheck::HostProblem(ui->m_devIp->text()))
            return problem;
        if (const char* problem = NetworkInputCheck::PortProblem(ui->m_devPort->text()))
            return problem;
    } else if (loginType == LoginP2p && ui->m_macAdd->text().isEmpty()) {
        return "Tip.Serial Num cann't be null";
    }
    if (ui->m_devName->text().isEmpty())
        return "Tip.Name cann't be null";
    return nullptr;
}

// Expects a form that FirstInvalid has passed. It writes over the existing record, so members
// without a field in the dialog keep their values.
void DeviceInfoPage::WriteRecord(int loginType) {
    DEVICE_INFO& r = *m_record;
    WriteField(r.DevName, sizeof r.DevName, ui->m_devName->text());
    // Stored in its normal form, so that one device is not added twice under two spellings.
    WriteField(r.Adress, sizeof r.Adress, NetworkInputCheck::NormalHost(ui->m_devIp->text()));
    WriteField(r.MAC, sizeof r.MAC, ui->m_macAdd->text());
    // For this type m_macAdd holds the cloud ID, so the two writes above are overridden: Adress
    // takes the ID and MAC is emptied.
    if (loginType == LoginP2p) {
        std::memset(r.MAC, 0, sizeof r.MAC);
        WriteField(r.Adress, sizeof r.Adress, ui->m_macAdd->text());
    }
    WriteField(r.UserName, sizeof r.UserName, ui->m_userName->text());
    // An empty field means the kept password, not an empty one. While editing, leaving it blank
    // therefore stores the old password again.
    const QString typed = ui->m_passWord->text();
    WriteField(r.PassWord, sizeof r.PassWord, typed.isEmpty() ? m_keptPassword : typed);
    r.Port = NetworkInputCheck::Port(ui->m_devPort->text());
    r.DevType = SelectedData(ui->m_cmbDevType, r.DevType);
    r.DevFac = SelectedData(ui->m_cmbDevModel, r.DevFac);
    r.bIp = loginType;
    if (ui->m_cmbGroupName->currentIndex() >= 0)
        r.OrgID = int32_t(ui->m_cmbGroupName->currentData().toLongLong());
    // An ID that came with a found device's record is not carried into the add.
    if (m_nMode != ModeEdit)
        r.ID = 0;
}

// Runs after WriteRecord, so bIp is already the type just saved. A found device is logged by its
// address whatever its type.
QString DeviceInfoPage::LogText() const {
    const bool edit = m_nMode == ModeEdit;
    if (m_nMode != ModeFound && m_record->bIp >= LoginP2p && m_record->bIp <= 5)
        return LanguageText(edit ? "Tip.Edit device,CloudID:" : "Tip.Add device,CloudID:") + ui->m_macAdd->text();
    return LanguageText(edit ? "Tip.Edit device,Ip:" : "Tip.Add device,Ip:") +
           NetworkInputCheck::NormalHost(ui->m_devIp->text());
}

void DeviceInfoPage::onOkClicked() {
    const int loginType = SelectedData(ui->m_cmbLoginType, m_record->bIp);
    if (const char* invalid = FirstInvalid(loginType)) {
        Prompt(invalid);
        return;
    }
    // The record is read afresh from the store before the form is written over it, so changes made
    // elsewhere while the dialog was open survive in members the dialog does not show. The kept
    // password is refreshed for the same reason, and both must happen before WriteRecord.
    if (m_nMode == ModeEdit) {
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(m_record->ID);
        if (!stored)
            return;
        m_record->CopyDeviceInfo(*stored);
        // The copy has to be complete by now, as stored must not be used after its release.
        DataCenter::ReleaseDevice(stored);
        m_keptPassword = RecordText(m_record->PassWord, sizeof m_record->PassWord);
    }
    WriteRecord(loginType);
    DeviceOperations* operations = DeviceOperations::Get();
    // A refused operation shows a prompt and leaves the dialog open with the input intact, so the
    // operator can correct it and press save again.
    if (m_nMode == ModeEdit) {
        if (!operations || operations->UpdateDevice(*m_record) != 0) {
            Prompt("Tip.The device name has been used by other device!");
            return;
        }
    } else if (!operations || operations->AddDevice(*m_record) != 0) {
        Prompt("Tip.The device name or the devIp has already exist!");
        return;
    }
    // Posted only once the operation was accepted, so a refused attempt leaves no entry.
    PostOperationLog(LogText());
    accept();
}

void DeviceInfoPage::onCancelClicked() {
    reject();
}
