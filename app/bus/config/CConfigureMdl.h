#pragma once

#include "CProcessBase.h"

#include <condition_variable>
#include <functional>
#include <mutex>

class CMyThread;
struct DEVICE_INFO;
class NetSdkInterface;
class SdkRegistry;

// The configuration and PTZ module (module id 4): PTZ control, preset and tour set-up, device
// configuration reads and writes, decoder outputs, alarm outputs, network changes, clock
// synchronisation and the LAN search. Every handler takes the device record from the store, finds
// its adapter by maker number and calls one or two adapter exports with the record's login handle.
//
// Requests 261 for a device that is not logged in wait behind a login request to the login module
// and run again when it answers.
//
// The LAN search runs on up to ten search threads at a time; the module thread waits for the
// searches that must end before the next one starts.
class CConfigureMdl : public CProcessBase {
public:
    static constexpr int kSearchSlots = 10;
    static constexpr int kSearchAnswers = 100;
    static constexpr int kSearchTimeoutMs = 5000;

    // registry: where the adapters are found (null: the program's registry).
    explicit CConfigureMdl(CProcessBase* router, SdkRegistry* registry = nullptr);
    // Waits for every search thread that still runs.
    ~CConfigureMdl() override;
    void TearDown() override;

protected:
    int DealWithOneRequest(const RoutedMessage& request) override;
    int DealWithNotify(const RoutedMessage& notify) override;
    int DealWithResponse(const RoutedMessage& response, const RoutedMessage& request) override;

private:
    struct SearchSlot {
        CConfigureMdl* module = nullptr;
        NetSdkInterface* adapter = nullptr;
        CMyThread* thread = nullptr;
        bool busy = false; // guarded by m_searchMutex
    };

    using AdapterCall = std::function<bool(NetSdkInterface& adapter, const DEVICE_INFO& device)>;
    // Calls call with the device's record and the adapter of its maker, holding the record until call
    // returns. False when the record is missing, has no login handle while needLogin is set, its
    // maker has no loaded adapter, or call fails.
    bool CallAdapter(int deviceId, bool needLogin, const AdapterCall& call) const;
    // Answers request with result after replacing its param5 (the address of a buffer that is
    // not returned).
    void ReplyWithoutBuffer(const RoutedMessage& request, int result);

    int HandlePtzSetup(const RoutedMessage& request);
    // Pan and tilt (259), zoom, focus and iris (260).
    int HandlePtzMove(const RoutedMessage& request);
    // replay: the request comes back after its login and is not parked again.
    int HandlePtzOther(const RoutedMessage& request, bool replay);
    void ParkBehindLogin(const RoutedMessage& request);

    // Configuration reads and writes (262, 263) and digital tours (267, 268) carry the number of their
    // RequestBytes in param5: the device is given and writes only the request's own bytes.
    int HandleGetConfig(const RoutedMessage& request);
    int HandleSetConfig(const RoutedMessage& request);
    int HandleGetChannelNames(const RoutedMessage& request);
    int HandleSetChannelNames(const RoutedMessage& request);
    int HandleGetDigitalTour(const RoutedMessage& request);
    int HandleSetDigitalTour(const RoutedMessage& request);
    int HandleDecoderOutput(const RoutedMessage& request);
    int HandleScreenDivision(const RoutedMessage& request);
    int HandleDecoderChannel(const RoutedMessage& request);
    int HandleAlarmOutput(const RoutedMessage& request);
    int HandleNetworkByLogin(const RoutedMessage& request);
    int HandleNetworkOverLan(const RoutedMessage& request);

    void SyncDeviceTime(int deviceId);
    void SearchLan();
    // Starts a search thread for adapter, first waiting for a free slot.
    void StartSearch(NetSdkInterface* adapter);
    // Waits until no search with adapter runs.
    void WaitSearch(NetSdkInterface* adapter);
    static int SearchThread(void* slot);
    void PostSearchEvent(int result, int param1, int param2);

    SdkRegistry* m_registry;
    SearchSlot m_slots[kSearchSlots];
    std::mutex m_searchMutex;
    std::condition_variable m_searchEnded;
};
