// The record of one registered device: its flow, what the servers and LAN search said about it,
// and the stored pre-connection. Records are read on the data channels' threads while the scheduler
// thread writes them, so every field is behind the record's own lock (the flow is atomic).
#pragma once

#include "vantor/BrinSvrInfo.h"
#include "vantor/Connection1.h"
#include "vantor/DevConnInfo.h"
#include "vantor/Export.h"
#include "vantor/LanDevice.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlTypes.h"
#include "vantor/sp.h"

#include <atomic>
#include <stddef.h>

namespace vantor {

// Gathers what is known about one device so that discovery and connecting can share it. Each
// source has its own slot, a flag plus a counted pointer, filled through a setter and read back
// through the matching getter. A proven path is kept beside them as mode, address and port, with
// the socket added for UDP.
class VANTOR_EXPORT TunlDevice : public RefCounted {
public:
    static constexpr size_t kRendezvousRecordSize = 88;

    // The constructor is protected, so outside code gets a record only through here, already held
    // by a counted pointer.
    static sp<TunlDevice> Create(const char* gid);

    // Points into the record itself, so it is valid only while the caller holds a reference.
    const char* getGid() const { return mGid; }
    // Load and store are each atomic, but reading the flow and then setting the next one is not a
    // single step.
    SearchFlow getCurrentFlow() const { return SearchFlow(mFlow.load()); }
    void setNextFlow(SearchFlow flow) { mFlow.store(flow); }
    void setHaveLbs(bool have);
    bool haveLbs() const;

    void setLanDevice(bool have, const sp<LanDevice>& device);
    int getLanDevice(bool& have, sp<LanDevice>& device) const;
    void setBrinSvrInfo(bool have, const sp<BrinSvrInfo>& info);
    int getBrinSvrInfo(bool& have, sp<BrinSvrInfo>& info) const;
    void setDevConnInfo(bool have, const sp<DevConnInfo>& info);
    // Gives flag and pointer in one call; asking haveDevConnInfo first leaves a gap in which
    // another thread can replace the info.
    int getDevConnInfo(bool& have, sp<DevConnInfo>& info) const;
    void setFwdSvrInfo(bool have, const sp<DevConnInfo>& info);
    int getFwdSvrInfo(bool& have, sp<DevConnInfo>& info) const;
    void setNonBrinSvrInfo();
    void setNonDevConnInfo();
    void setNonFwdSvrInfo();
    bool haveBrinSvrInfo() const;
    bool haveDevConnInfo() const;
    bool haveFwdSvrInfo() const;
    int getLanDeviceAddr(uint32_t mode, char* address, size_t length, uint16_t& port) const;

    void clearConnmode();
    void setUnableConnMode(uint32_t mode);
    void setEnableConnMode(uint32_t mode);
    bool enableConnMode(uint32_t mode) const;

    void setErrCode(int code);
    int getErrCode() const;

    void setTCPPreConnectRs(uint32_t mode, const char* address, uint16_t port);
    // Takes the socket as well, unlike the TCP variant, because a UDP hole belongs to the local
    // port that opened it.
    void setUDPPreConnectRs(const sp<Connection1>& connection, uint32_t mode, const char* address, uint16_t port);
    void clearPreConnection();
    bool haveUDPConnection() const;
    bool haveUDPPreConnection(sp<Connection1>& connection) const;
    bool haveTCPPreConnectRs(uint32_t& mode, char* address, size_t length, uint16_t& port) const;
    bool haveUDPPreConnectRs(sp<Connection1>& connection, uint32_t& mode, char* address, size_t length,
                             uint16_t& port) const;

    void incClient();
    void decClient();
    int getClientCount() const;
    void setLastConnectedTime(int64_t us);
    int64_t getLastConnectedTime() const;

    // The rendezvous server's 88-byte record for the device, stored unchanged.
    void setRendezvousRecord(const void* record, size_t length);
    // No size is passed: out must have room for all 88 bytes.
    void getRendezvousRecord(void* out) const;

protected:
    explicit TunlDevice(const char* gid);

private:
    // Mutable so that const getters can lock it too.
    mutable Mutex mLock;
    uint8_t mRendezvous[kRendezvousRecordSize] = {};
    sp<LanDevice> mLanDevice;
    sp<BrinSvrInfo> mBrinSvrInfo;
    sp<DevConnInfo> mDevConnInfo;
    sp<DevConnInfo> mFwdSvrInfo;
    sp<Connection1> mUdpPreConnection;
    int mClientCount = 0;
    std::atomic<int32_t> mFlow{kFlowIdle};
    int64_t mLastConnectedTime = 0;
    uint32_t mDisabledModes = 0;
    int mErrCode = 0;
    uint32_t mPreConnectMode = 0;
    // Mode, port and address are single fields serving both TCP and UDP results, so a record
    // describes one pre-connection at a time.
    uint16_t mPreConnectPort = 0;
    // Fits the longest dotted IPv4 text, 15 characters, and its terminator.
    char mPreConnectAddress[16] = {};
    // Room for an id of 31 characters and its terminator.
    char mGid[32] = {};
    bool mHaveLanDevice = false;
    bool mHaveLbs = false;
    bool mHaveBrinSvr = false;
    bool mHaveDevConnInfo = false;
    bool mHaveFwdSvrInfo = false;
};

} // namespace vantor
