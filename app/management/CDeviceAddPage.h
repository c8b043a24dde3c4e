#pragma once

#include "CommandMessage.h"
#include "DeviceNetworkRecords.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CDeviceAddPageForm;
class ThreadHandOver;
class QAbstractButton;
class QButtonGroup;
class QTableWidget;
class QTableWidgetItem;
struct DEVICE_INFO;

// The working area of the device-management tab: the managed devices of the chosen group above,
// the devices a LAN search found below, with the maker-family radios and the select-all box that
// tick found devices. A found device that is already managed (same address and port) is shown red
// and cannot be selected or ticked.
//
// Everything runs on the GUI thread except EmitChangeDevInfoResult and
// EmitChangeOverNetDevInfoResult, which the poll thread calls; their signals reach the page queued.
class CDeviceAddPage : public QWidget {
    Q_OBJECT
public:
    // The maker number that stands for all makers.
    static constexpr int kAllMakers = 13;
    // Columns of both tables, the found table's address and port columns, and the managed table's
    // role of the device id on the first cell.
    static constexpr int kColumns = 7;
    static constexpr int kAddressColumn = 3;
    static constexpr int kPortColumn = 4;
    static constexpr int kIdRole = 5;
    // Ticked rows taken in one add; rows beyond are not added.
    static constexpr int kMaxAddRows = 499;

    explicit CDeviceAddPage(QWidget* parent = nullptr);
    ~CDeviceAddPage() override;

    // The current item of the device-management tool box: 0 lists the managed devices and the last
    // search's answers again; 1 hides Delete and Modify.
    void SwitchPage(int index);
    void FillManagedTable();
    // Appends the group's devices and, below them, those of its sub-groups, depth first.
    void FillManagedTableOfGroup(int& row, uint32_t groupId);
    void AddManagedRow(int row, const DEVICE_INFO& device, const QString& groupName);
    // -1: clears the found table and appends the answers of makers 0 to 12; 0 to 13: appends one
    // maker's; other values nothing.
    void ShowSearchResults(int kind);
    void AppendSearchKind(int kind);
    void CheckRowsOfFamily(int fac);
    // The answers of 274 and 275 with their requests (poll thread).
    void EmitChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response);
    void EmitChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response);

    int CurrentFamily() const { return m_nCurFamily; }

    // The first IPv4 address of the computer's interfaces, in their order; empty when there is none.
    static QString GetLocalIPv4Address();
    // Tests give the local address here (a null text: the interfaces' again).
    static void SetLocalIPv4AddressForTests(const QString& address);
    // True while the addresses of a re-addressing run are being probed.
    bool IsReaddressing() const { return m_readdressing; }

signals:
    void sig_ChangeDevInfoResult(int result, LOGININFO login, RQ_NET_CONFIGURE network);
    void sig_ChangeOverNetDevInfoResult(int result, LOGININFO login, RQ_CONFIG_NET_COMMON* network);

public slots:
    void slot_selOrg(ulong groupId);
    void slot_OnaddSelected();
    void slot_Onaddnew();
    void slot_Ondel();
    void slot_Onedit();
    void slot_SelectAll(bool checked);
    void slot_Onsearch();
    void slot_ChangeDevNetInfo();
    // A LAN-search event: result, adapter count (opening event) and maker number (-1 opening).
    void slot_searchResult(int result, int count, int fac);
    void slot_OnListSelected(int row, int column);
    void slot_OnSearchItemSel(int row, int column);
    void slot_tabChange(QAbstractButton* radio);
    void slot_ItemDbClicked(QTableWidgetItem* item);
    void slot_SearchItemDbClicked(QTableWidgetItem* item);
    void slot_ChangeDevInfoResult(int result, LOGININFO login, RQ_NET_CONFIGURE network);
    void slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, RQ_CONFIG_NET_COMMON* network);
    void slot_OnSetIPC();

private:
    void SetupTables();
    void SetupRadios();
    void ApplySkin();
    void SetSearchControlsEnabled(bool enabled);
    // The maker number of a radio of the group, or -1.
    int FacOfRadio(const QAbstractButton* radio) const;
    // The maker number of the answer listed at the row (its address looked up), or -1.
    int FacOfFoundRow(int row) const;
    // Unticks (or ticks) every found row that can be ticked.
    void CheckTickableRows(bool checked);
    // A prompt under "System.Prompt": 1 when accepted.
    int Prompt(const char* key, bool withCancel);
    // The main window's slide-up notice with the key's text.
    void ShowPassingTip(const char* key);
    // Asks for the found row's new network settings and posts the change (request 274).
    void StartNetworkChange(int row);
    // A new device record completed from the search answer with the address; false when none has it.
    static bool DeviceOfFoundAddress(const QString& address, DEVICE_INFO* device);
    // Red, unticked and no longer selectable; the row stays.
    void MarkFoundRowAdded(int row);

    // One camera of a re-addressing run: how to reach it and its network block as it reported it.
    struct ReaddressCamera {
        LOGININFO login;
        RQ_CONFIG_NET_COMMON block;
    };
    // Probes, on the worker, a free address in the subnet a.b.c for each camera in turn.
    void ProbeFreeAddresses(std::vector<ReaddressCamera> cameras, const uint8_t subnet[3]);
    // Back on the GUI thread: sends the camera its block with the host found (-1: none found).
    void SendNewAddress(const ReaddressCamera& camera, const uint8_t subnet[3], int host);
    void StopReaddressing();

    std::unique_ptr<CDeviceAddPageForm> ui;
    int m_nSearchTotal = 0;
    int m_nSearchDone = 0;
    int m_nCurFamily = kAllMakers;
    QButtonGroup* m_radioGroup = nullptr;
    uint32_t m_nSelectedGroup = 0;
    RQ_CONFIG_NET_COMMON m_netBlock{};
    std::unique_ptr<ThreadHandOver> m_handOver;
    std::unique_ptr<ThreadHandOver> m_resultHandOver; // the poll thread's results to the GUI thread
    std::thread m_readdressWorker;
    std::atomic<bool> m_stopReaddress{false};
    bool m_readdressing = false;
};
