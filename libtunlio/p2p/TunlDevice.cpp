/*
 * Keeps the shared record of what is known about one device: its addresses, disabled connection
 * modes, prepared connection, last error and client count. Search and lookup handlers write their
 * results here, and other code reads them to choose a way to connect. Accessors hold mLock for a
 * single call, so a value and its flag are read as a matching pair, but two calls in a row may see
 * different states.
 */
#include "vantor/TunlDevice.h"

#include "vantor/TunlUtils.h"

#include <string.h>

namespace vantor {

namespace {

// The flag is stored as given and is not derived from the pointer. The caller holds the lock.
template <typename T> void store(bool& haveField, sp<T>& field, bool have, const sp<T>& value) {
    haveField = have;
    field = value;
}

// Compares whole values, so a combination of several mode bits does not count as UDP.
bool isUdpMode(uint32_t mode) {
    return mode == kModeLocalSct || mode == kModePunch1 || mode == kModePunch2;
}

} // namespace

// Refuses a null or empty gid, so callers must check for a null result.
sp<TunlDevice> TunlDevice::Create(const char* gid) {
    if (gid == nullptr || gid[0] == '\0')
        return nullptr;
    return new TunlDevice(gid);
}

TunlDevice::TunlDevice(const char* gid) {
    copyText(mGid, sizeof(mGid), gid);
}

// The guard lasts to the end of the enclosing block, so a local declared above it is destroyed
// after the unlock.
#define LOCKED() Mutex::Autolock lock(mLock)

void TunlDevice::setHaveLbs(bool have) {
    LOCKED();
    mHaveLbs = have;
}

bool TunlDevice::haveLbs() const {
    LOCKED();
    return mHaveLbs;
}

void TunlDevice::setLanDevice(bool have, const sp<LanDevice>& device) {
    LOCKED();
    store(mHaveLanDevice, mLanDevice, have, device);
}

// Always returns 0; absence is reported through have, with flag and record copied under one lock.
// The three getters of this shape below work the same way.
int TunlDevice::getLanDevice(bool& have, sp<LanDevice>& device) const {
    LOCKED();
    have = mHaveLanDevice;
    device = mLanDevice;
    return 0;
}

void TunlDevice::setBrinSvrInfo(bool have, const sp<BrinSvrInfo>& info) {
    LOCKED();
    store(mHaveBrinSvr, mBrinSvrInfo, have, info);
}

int TunlDevice::getBrinSvrInfo(bool& have, sp<BrinSvrInfo>& info) const {
    LOCKED();
    have = mHaveBrinSvr;
    info = mBrinSvrInfo;
    return 0;
}

void TunlDevice::setDevConnInfo(bool have, const sp<DevConnInfo>& info) {
    LOCKED();
    store(mHaveDevConnInfo, mDevConnInfo, have, info);
}

int TunlDevice::getDevConnInfo(bool& have, sp<DevConnInfo>& info) const {
    LOCKED();
    have = mHaveDevConnInfo;
    info = mDevConnInfo;
    return 0;
}

void TunlDevice::setFwdSvrInfo(bool have, const sp<DevConnInfo>& info) {
    LOCKED();
    store(mHaveFwdSvrInfo, mFwdSvrInfo, have, info);
}

int TunlDevice::getFwdSvrInfo(bool& have, sp<DevConnInfo>& info) const {
    LOCKED();
    have = mHaveFwdSvrInfo;
    info = mFwdSvrInfo;
    return 0;
}

// Takes no lock here, nor do the two methods below, because the setter locks; locking twice could
// deadlock.
void TunlDevice::setNonBrinSvrInfo() {
    setBrinSvrInfo(false, nullptr);
}

void TunlDevice::setNonDevConnInfo() {
    setDevConnInfo(false, nullptr);
}

void TunlDevice::setNonFwdSvrInfo() {
    setFwdSvrInfo(false, nullptr);
}

bool TunlDevice::haveBrinSvrInfo() const {
    LOCKED();
    return mHaveBrinSvr;
}

bool TunlDevice::haveDevConnInfo() const {
    LOCKED();
    return mHaveDevConnInfo;
}

bool TunlDevice::haveFwdSvrInfo() const {
    LOCKED();
    return mHaveFwdSvrInfo;
}

// Returns -1 without touching address or port when no record is held. kModeLanSct selects the
// primary port and any other mode the secondary one.
int TunlDevice::getLanDeviceAddr(uint32_t mode, char* address, size_t length, uint16_t& port) const {
    LOCKED();
    if (mLanDevice == nullptr)
        return -1;
    copyText(address, length, mLanDevice->mAddress);
    port = mode == kModeLanSct ? mLanDevice->mPrimaryPort : mLanDevice->mSecondaryPort;
    return 0;
}

void TunlDevice::clearConnmode() {
    LOCKED();
    mDisabledModes = 0;
}

// Modes are bits in one mask: disabling 2 and then 4 leaves 6, and enabling 2 again leaves 4.
void TunlDevice::setUnableConnMode(uint32_t mode) {
    LOCKED();
    mDisabledModes |= mode;
}

void TunlDevice::setEnableConnMode(uint32_t mode) {
    LOCKED();
    mDisabledModes &= ~mode;
}

// For a combination of bits, true means that none of them is disabled.
bool TunlDevice::enableConnMode(uint32_t mode) const {
    LOCKED();
    return (mDisabledModes & mode) == 0;
}

void TunlDevice::setErrCode(int code) {
    LOCKED();
    mErrCode = code;
}

int TunlDevice::getErrCode() const {
    LOCKED();
    return mErrCode;
}

// A carrier let go of here is closed by its last holder (handed to the SCT layer when SCT rode on
// it, Connection1::setSctCarrier), outside the record's lock.

void TunlDevice::setTCPPreConnectRs(uint32_t mode, const char* address, uint16_t port) {
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the old
    // connection's reference is dropped only after the mutex is unlocked.
    sp<Connection1> released;
    LOCKED();
    released = mUdpPreConnection;
    // A TCP result carries only an address, so a UDP connection kept from before must not remain
    // beside it.
    mUdpPreConnection.clear();
    mPreConnectMode = mode;
    mPreConnectPort = port;
    copyText(mPreConnectAddress, sizeof(mPreConnectAddress), address);
}

void TunlDevice::setUDPPreConnectRs(const sp<Connection1>& connection, uint32_t mode, const char* address,
                                    uint16_t port) {
    sp<Connection1> released;
    LOCKED();
    released = mUdpPreConnection;
    mUdpPreConnection = connection;
    mPreConnectMode = mode;
    mPreConnectPort = port;
    copyText(mPreConnectAddress, sizeof(mPreConnectAddress), address);
}

// The address and port stay behind, but the readers test the mode or the connection first and no
// longer hand them out.
void TunlDevice::clearPreConnection() {
    sp<Connection1> released;
    LOCKED();
    mPreConnectMode = 0;
    released = mUdpPreConnection;
    mUdpPreConnection.clear();
}

bool TunlDevice::haveUDPConnection() const {
    LOCKED();
    return mUdpPreConnection != nullptr;
}

// Looks at the connection alone, whatever the mode; on false the caller's reference is unchanged.
bool TunlDevice::haveUDPPreConnection(sp<Connection1>& connection) const {
    LOCKED();
    if (mUdpPreConnection == nullptr)
        return false;
    connection = mUdpPreConnection;
    return true;
}

bool TunlDevice::haveTCPPreConnectRs(uint32_t& mode, char* address, size_t length, uint16_t& port) const {
    LOCKED();
    // Port 0 counts as no result. The outputs are written only when true is returned.
    if (mPreConnectMode != kModeTcpPreconnect || mPreConnectPort == 0)
        return false;
    mode = kModeTcpPreconnect;
    copyText(address, length, mPreConnectAddress);
    port = mPreConnectPort;
    return true;
}

bool TunlDevice::haveUDPPreConnectRs(sp<Connection1>& connection, uint32_t& mode, char* address, size_t length,
                                     uint16_t& port) const {
    LOCKED();
    // Needs both a UDP mode and a live reference, since the address is of use only with the
    // connection it belongs to.
    if (!isUdpMode(mPreConnectMode) || mUdpPreConnection == nullptr)
        return false;
    connection = mUdpPreConnection;
    mode = mPreConnectMode;
    copyText(address, length, mPreConnectAddress);
    port = mPreConnectPort;
    return true;
}

void TunlDevice::incClient() {
    LOCKED();
    ++mClientCount;
}

// There is no lower limit, so each call has to match an earlier incClient.
void TunlDevice::decClient() {
    LOCKED();
    --mClientCount;
}

int TunlDevice::getClientCount() const {
    LOCKED();
    return mClientCount;
}

void TunlDevice::setLastConnectedTime(int64_t us) {
    LOCKED();
    mLastConnectedTime = us;
}

int64_t TunlDevice::getLastConnectedTime() const {
    LOCKED();
    return mLastConnectedTime;
}

void TunlDevice::setRendezvousRecord(const void* record, size_t length) {
    LOCKED();
    // Zeroing first keeps the tail of a longer old record from surviving behind a shorter new one.
    // A null record just clears it, and one that is too long is cut.
    memset(mRendezvous, 0, sizeof(mRendezvous));
    if (record != nullptr)
        memcpy(mRendezvous, record, length < sizeof(mRendezvous) ? length : sizeof(mRendezvous));
}

// Copies the full fixed size whatever length was set, so out needs room for all of it.
void TunlDevice::getRendezvousRecord(void* out) const {
    LOCKED();
    memcpy(out, mRendezvous, sizeof(mRendezvous));
}

} // namespace vantor
