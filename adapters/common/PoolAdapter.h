#pragma once

// The adapter object of a vendor adapter that hands the host handles of its own pool (hikvision,
// gtnet, teksdk, Jovision and ync adapters): the pool, the maker number Korv_InitSDK names (LAN
// search answers carry it), and the host's device messages, disconnections and broken streams told
// by the handle the host knows a login or stream by.

#include "HandlePool.h"
#include "LoginLossWatch.h"
#include "VendorAdapter.h"

#include <cstdint>
#include <functional>

class PoolAdapter : public VendorAdapter {
protected:
    PoolAdapter(int handleBase, int defaultMaker) : m_pool(handleBase), m_fac(defaultMaker) {}

    // Tells the host's disconnection callback that an SDK login is lost; nothing for a login the
    // pool does not map (a login still under way remembers it: KeepLogin then fails).
    void ReportLost(int vendorLogin);
    // The end of the own steps of the login under way: a new handle mapped to the SDK login; 0, with
    // the SDK login closed by close, when its connection was lost since the login began or the pool
    // is full.
    int KeepLogin(const LoginLossWatch::UnderWay& login, int vendorLogin,
                  const std::function<void(int vendorLogin)>& close);
    // Tells the host's stream exception callback that an SDK live stream broke off; nothing for a
    // stream the pool does not map.
    void ReportStreamBroken(int vendorStream) const;
    // Hands a device message row (kDeviceMessageRowSize bytes) of an SDK login to the host's
    // message callback; nothing for a login the pool does not map or without a callback.
    void ReportMessage(int vendorLogin, int kind, const uint8_t* row) const;

    // Brackets a LoginDevice from before the SDK's login to KeepLogin.
    using LoginUnderWay = LoginLossWatch::UnderWay;

    HandlePool m_pool;
    LoginLossWatch m_loginLosses;
    int m_fac; // set by InitSDK; the adapter's default maker number before
};
