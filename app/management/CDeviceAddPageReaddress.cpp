// The device-add page's one-click re-addressing of found IP cameras of the maker's own family: each
// ticked camera is given a free address of the computer's subnet over the LAN (request 275).
//
// The candidates are probed on a worker, one run at a time, so that the window keeps working while
// addresses that do not answer take their time; the prompts, the requests and the table stay on the
// GUI thread.
#include "CDeviceAddPage.h"

#include "CConfigureHandle.h"
#include "CDeviceAddPageForm.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "Ping.h"
#include "RecordText.h"
#include "ThreadHandOver.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTableWidget>

#include <array>
#include <cstring>
#include <mutex>

namespace {

// The maker's own family and its IP camera kind, as the search answers give them.
constexpr int kOwnMaker = 0;
constexpr int kIpCameraKind = 2;
// Candidates run from .2 to .254, which leaves out .0, .1 and .255. The first three octets stay
// fixed, so the subnet is treated as 24 bits wide.
constexpr int kFirstHost = 2;
constexpr int kLastHost = 254;

// Guards the test address, which the two static functions below read and write and which may be
// used from different threads.
std::mutex g_localAddressMutex;
QString g_localAddressForTests;

QString Dotted(const uint8_t ip[4]) {
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

// The block with the address a.b.c.host and the gateway a.b.c with its own last octet.
void PlaceInSubnet(RQ_CONFIG_NET_COMMON* block, const uint8_t subnet[3], int host) {
    NetCommonLayout layout;
    std::memcpy(&layout, block, sizeof layout);
    std::memcpy(layout.ip, subnet, 3);
    layout.ip[3] = uint8_t(host);
    std::memcpy(layout.gateway, subnet, 3);
    std::memcpy(block, &layout, sizeof layout);
}

} // namespace

QString CDeviceAddPage::GetLocalIPv4Address() {
    {
        std::lock_guard<std::mutex> locker(g_localAddressMutex);
        // Tests for null rather than empty, so a test can give an empty, non-null text to stand
        // for a computer without an address.
        if (!g_localAddressForTests.isNull())
            return g_localAddressForTests;
    }
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return QString();
}

void CDeviceAddPage::SetLocalIPv4AddressForTests(const QString& address) {
    std::lock_guard<std::mutex> locker(g_localAddressMutex);
    g_localAddressForTests = address;
}

void CDeviceAddPage::slot_OnSetIPC() {
    // The flag is read and written on the GUI thread only, which is why it needs no lock. A press
    // during a run is ignored.
    if (m_readdressing)
        return;
    m_netBlock = RQ_CONFIG_NET_COMMON{};
    std::vector<ReaddressCamera> cameras;
    QTableWidget* table = ui->m_searchtableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* first = table->item(row, 0);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        DeviceSearchResult answer{};
        const QTableWidgetItem* address = table->item(row, kAddressColumn);
        if (address)
            CopyTextField(answer.address, sizeof answer.address, address->text());
        // A ticked row that is not an IP camera of the own family, or has no stored answer, gets a
        // prompt and is passed over; the remaining rows are still taken.
        if (!address || DataCenter::GetInstance()->GetSearchResultByAddress(&answer) != 0 || answer.fac != kOwnMaker ||
            answer.deviceKind != kIpCameraKind) {
            Prompt("Tip.Please Select the IPC of Lume!", false);
            continue;
        }
        ReaddressCamera camera;
        // Everything the worker needs is copied here, since it must touch neither the table nor
        // the page's widgets.
        camera.block = answer.netConfig;
        camera.login.Row = row;
        camera.login.DevFac = answer.fac;
        CopyTextField(camera.login.Adress, sizeof camera.login.Adress, RecordText(answer.address, sizeof answer.address));
        camera.login.Port = answer.port;
        CopyTextField(camera.login.UserName, sizeof camera.login.UserName,
                      RecordText(answer.userName, sizeof answer.userName));
        CopyTextField(camera.login.PassWord, sizeof camera.login.PassWord,
                      RecordText(answer.password, sizeof answer.password));
        cameras.push_back(camera);
    }
    if (cameras.empty())
        return;
    const QString local = GetLocalIPv4Address();
    uint8_t subnet[3];
    // Takes the first three octets, for example 192, 168 and 1 from 192.168.1.34.
    for (int i = 0; i < 3; ++i)
        subnet[i] = uint8_t(local.section(QLatin1Char('.'), i, i).toInt());
    // Must exist before the worker starts, because the worker posts its results through it.
    if (!m_handOver)
        m_handOver = std::make_unique<ThreadHandOver>();
    // An earlier run has already posted its end, so this wait is short. It cannot be left out:
    // assigning to a std::thread that is still joinable terminates the program.
    if (m_readdressWorker.joinable())
        m_readdressWorker.join();
    m_readdressing = true;
    // Cleared before the thread starts, as a stop left over from before would end the new run at
    // once.
    m_stopReaddress = false;
    // The closure holds its own copy, because the local subnet array is gone once this slot
    // returns.
    std::array<uint8_t, 3> net{subnet[0], subnet[1], subnet[2]};
    m_readdressWorker = std::thread([this, cameras = std::move(cameras), net]() mutable {
        ProbeFreeAddresses(std::move(cameras), net.data());
    });
}

void CDeviceAddPage::ProbeFreeAddresses(std::vector<ReaddressCamera> cameras, const uint8_t subnet[3]) {
    const std::array<uint8_t, 3> net{subnet[0], subnet[1], subnet[2]};
    // Carried from camera to camera so that no host is given out twice in a run, even though the
    // earlier camera has not moved yet. If Ping first returns 0 at host 4, that camera gets 4 and
    // the next one starts at 5.
    int next = kFirstHost;
    for (const ReaddressCamera& camera : cameras) {
        int found = -1;
        // The stop flag is looked at before each probe, so a stop waits for at most the Ping in
        // progress.
        for (int host = next; host <= kLastHost && !m_stopReaddress; ++host) {
            const uint8_t ip[4] = {net[0], net[1], net[2], uint8_t(host)};
            if (Ping(Dotted(ip).toUtf8().constData()) == 0) {
                found = host;
                next = host + 1;
                break;
            }
        }
        // Leaves before posting, since a search cut short would otherwise be reported as a failed
        // change.
        if (m_stopReaddress)
            return;
        // Captured by value: the call runs later on the GUI thread, when this loop has moved on or
        // ended.
        m_handOver->Post([this, camera, net, found] { SendNewAddress(camera, net.data(), found); });
    }
    // Posted instead of set directly, which keeps the flag on the GUI thread.
    m_handOver->Post([this] { m_readdressing = false; });
}

void CDeviceAddPage::SendNewAddress(const ReaddressCamera& camera, const uint8_t subnet[3], int host) {
    if (host < 0) {
        // No free address: the camera keeps its own rather than take one that is in use.
        Prompt("Tip.Change IP Failed!", false);
        return;
    }
    // Starts from the block the camera itself reported, so only its address and gateway differ in
    // what is sent.
    m_netBlock = camera.block;
    PlaceInSubnet(&m_netBlock, subnet, host);
    CConfigureHandle::GetInstance()->SetNetworkOverLan(m_netBlock, camera.login);
}

void CDeviceAddPage::StopReaddressing() {
    // The order matters: raise the flag, wait for the worker, then drop the hand-over. The worker
    // uses m_handOver until it ends, so resetting it earlier would take it away in mid-run.
    m_stopReaddress = true;
    if (m_readdressWorker.joinable())
        m_readdressWorker.join();
    m_handOver.reset();
}

void CDeviceAddPage::slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, RQ_CONFIG_NET_COMMON* network) {
    // Takes ownership of the raw pointer first, so the block is freed on every way out, including
    // the failure return.
    const std::unique_ptr<RQ_CONFIG_NET_COMMON> block(network);
    if (result != 0 || !block) {
        Prompt("Tip.Change IP Failed!", false);
        return;
    }
    const QString oldAddress = RecordText(login.Adress, sizeof login.Adress);
    // The stored answer is found by the address the camera had before the change, which came back
    // in the login.
    DataCenter::GetInstance()->UpdateSearchResultNet(oldAddress.toUtf8().constData(), *block);
    NetCommonLayout layout;
    // The address shown in the table is read from the block in the reply rather than from what was
    // requested.
    std::memcpy(&layout, block.get(), sizeof layout);
    const QString newAddress = Dotted(layout.ip);
    QTableWidget* table = ui->m_searchtableWidget;
    if (QTableWidgetItem* address = table->item(login.Row, kAddressColumn)) {
        if (address->text() == oldAddress)
            address->setText(newAddress);
    }
    if (QTableWidgetItem* name = table->item(login.Row, 0))
        name->setText(newAddress);
    ShowPassingTip("Tip.The IP of selected IPC has been changed successfully");
}
