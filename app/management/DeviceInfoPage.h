#pragma once

#include "CTitleDialog.h"

#include <QString>

#include <memory>

class DeviceInfoPageForm;
class QComboBox;
struct DEVICE_INFO;

// The modal dialog in which the operator types in a new device, completes a device found on the
// LAN before it is added, or edits a managed device. Construct, Init once, exec(), destroy: exec()
// answers 1 after a save that the store accepted, 0 after Cancel or the close button.
//
// Secrets are never shown: the password field starts empty in every mode. The password it would
// have held (the stored one, the search answer's, or the chosen model's default for a device being
// added) is kept aside and stored when the field is left empty. Choosing a model while editing
// changes none of the address, port, user name and password.
class DeviceInfoPage : public CTitleDialog {
    Q_OBJECT
public:
    enum Mode { ModeEdit = 0, ModeNew = 1, ModeFound = 2 };

    explicit DeviceInfoPage(QWidget* parent = nullptr);
    ~DeviceInfoPage() override;

    // record null: a new device; otherwise found on the LAN (found) or a managed one (edit).
    void Init(int rootGroupId, const DEVICE_INFO* record, bool found);
    int Mode() const { return m_nMode; }

public slots:
    void onOkClicked();
    void onCancelClicked();
    // The defaults of the model chosen by the operator.
    void slot_onCmbDevModel(int index);
    // The field layout of the selected login type.
    void slot_OnChangeLoginType(int index);

private:
    void InitForm();
    // The group and its subtree, depth first; clear empties the list first.
    void FillGroupList(int groupId, QComboBox* list, bool clear);
    void SelectDeviceType(int type);
    void LockFieldsForMode();
    // The OEM's default port text.
    static QString DefaultPort();
    void Prompt(const char* key);
    // The save's checks in order: the first failing prompt key, or null.
    const char* FirstInvalid(int loginType) const;
    // The form into m_record; a list without a selection keeps the record's value.
    void WriteRecord(int loginType);
    QString LogText() const;

    std::unique_ptr<DeviceInfoPageForm> ui;
    DEVICE_INFO* m_record;
    int m_nRootGroup = 0;
    int m_nMode = ModeEdit;
    QString m_keptPassword;
    QString m_shownDefaultPort; // the default port the dialog last put into the port field
};
