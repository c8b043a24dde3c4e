// The entry points of libtunlio.so that the consumer calls, found by their exported names. Member
// functions take the object as their first argument; sp<T> arguments and results are LibRef<T>.
#pragma once

#include "LibRef.h"
#include "TunlioLibrary.h"

#include "vantor/DataChannel.h"
#include "vantor/NotifyListener.h"
#include "vantor/OnDataChannelListener.h"
#include "vantor/TunlService.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace consumer {

struct TunlioApi {
    // Resolves every entry point and binds the reference counting of LibRef to this library.
    explicit TunlioApi(TunlioLibrary& library);

    // Names the library did not export; empty when every entry point was found.
    std::vector<std::string> missing;

    // Where the service's LAN search, name resolution, location server and address probe go.
    void (*setSearchTarget)(const char* address, uint16_t port) = nullptr;
    void (*setNameserver)(const char* address) = nullptr;
    void (*setFallbackNameserver)(const char* address) = nullptr;
    void (*setNameserverPort)(uint16_t port) = nullptr;
    void (*setLocationServerHost)(const char* host) = nullptr;
    void (*setLocationServerPort)(uint16_t port) = nullptr;
    void (*setProbeServer)(const char* address) = nullptr;
    void (*setProbePort)(uint16_t port) = nullptr;

    LibRef<vantor::TunlService> (*createService)(const LibRef<vantor::NotifyListener>& listener) = nullptr;
    int (*startService)(vantor::TunlService* service) = nullptr;
    int (*stopService)(vantor::TunlService* service) = nullptr;
    int (*addGID)(vantor::TunlService* service, const char* gid, const char* relayAddress, uint16_t relayPort,
                  uint16_t unused) = nullptr;

    LibRef<vantor::DataChannel> (*createChannel)(const LibRef<vantor::TunlService>& service, unsigned id) = nullptr;
    void (*setChannelListener)(vantor::DataChannel* channel, vantor::OnDataChannelListener* listener) = nullptr;
    int (*setMetaData)(vantor::DataChannel* channel, const char* gid, const char* user, const char* password,
                       int channelNo, int streamType, int extra) = nullptr;
    int (*setModeChangeable)(vantor::DataChannel* channel, bool changeable) = nullptr;
    int (*startChannel)(vantor::DataChannel* channel) = nullptr;
    int (*sendData)(vantor::DataChannel* channel, const uint8_t* data, uint32_t length) = nullptr;
    int (*stopChannel)(vantor::DataChannel* channel) = nullptr;

    // Ends the reliable-UDP layer's worker threads, which outlive the service.
    int (*sctCleanup)() = nullptr;

private:
    template <typename F> void bind(TunlioLibrary& library, F& slot, const char* name) {
        slot = library.function<F>(name);
        if (slot == nullptr)
            missing.push_back(name);
    }
};

} // namespace consumer
