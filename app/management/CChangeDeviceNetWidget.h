#pragma once

#include "CTitleDialog.h"
#include "DeviceNetworkRecords.h"

#include <QByteArray>

#include <memory>

class CChangeDeviceNetWidgetForm;
class QComboBox;
struct DEVICE_INFO;

// The dialog of a found device's network settings. In network mode (as built) it shows the
// device's MAC and model, its user name (fixed) and a password field, and the address, mask,
// gateway and port to give the device; in add mode (SetAddMode) it asks for a group, a user name
// and a password for devices about to be added. Construct, fill, exec(), read the members, destroy.
//
// Secrets are never shown: the password field starts empty in both modes. The password the
// dialog was filled with (the search answer's, or the device record's proposal) is kept aside;
// left empty, the field stands for it, and a typed password replaces it.
class CChangeDeviceNetWidget : public CTitleDialog {
    Q_OBJECT
public:
    explicit CChangeDeviceNetWidget(QWidget* parent = nullptr);
    ~CChangeDeviceNetWidget() override;

    void FillFromSearchResult(const DeviceSearchResult& answer);
    void FillFromDevice(const DEVICE_INFO& device);
    // Add mode: a group list from the group given (and everything below it) in place of the
    // network fields, and an editable user name.
    void SetAddMode(int groupId);
    // Adds the group and, depth first, every group below it (clear empties the list first); a
    // group the store does not know adds nothing.
    static void FillGroupCombo(int groupId, QComboBox* combo, bool clear);

    // What OK took from the form (zero-filled until then, apart from what the fill set).
    RQ_NET_CONFIGURE m_network{};
    char m_userName[64] = {};
    char m_passWord[64] = {};
    int m_groupId = 0;
    std::unique_ptr<CChangeDeviceNetWidgetForm> ui;

public slots:
    void slot_onbtnOk();
    void slot_onbtnCancel();

private:
    // The record fields and the edits both modes share; the password is kept aside, never shown.
    void Fill(const QString& address, int port, const QString& user, const QString& password, const QString& mac,
              int fac);

    // The prompt for the first network field that cannot be sent to the device; nullptr when all
    // can (add mode has none).
    const char* NetworkProblem() const;

    QByteArray m_keptPassword;
    QString m_reportedAddress; // the address the device answered with
    bool m_addMode = false;
};
