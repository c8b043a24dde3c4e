#pragma once

// The records that carry a found device's login data and network settings between the device-add
// page, the network-change requests 274 and 275 (first and second text field of the message), the
// data store's LAN-search answers and the device adapters. All are plain, trivially copyable
// blocks of fixed layout; the layouts the adapters share are defined once in the adapter
// interface and checked here.

#include "DeviceAdapterTypes.h"

#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// How to reach a found device for a network change: its row in the found-devices table, its maker
// number (which chooses the adapter), its address and port before the change, user and password.
struct LOGININFO {
    int32_t Reserved = 0;
    int32_t Row = 0;    // row of the device in the found-devices table
    int32_t DevFac = 0; // maker number, selects the adapter
    char Adress[20] = {};
    int32_t Port = 0;
    char UserName[64] = {};
    char PassWord[64] = {};
};

// The fields of an RQ_CONFIG_NET_COMMON block that the client reads or writes, at their places in
// the block; the rest belongs to the maker's SDK and is carried unchanged. Copy a block into it
// with memcpy to read it, and back to write it.
struct NetCommonLayout {
    uint8_t opaque[64];
    uint8_t ip[4];      // one octet per byte, first octet first
    uint8_t netmask[4]; // same form
    uint8_t gateway[4]; // same form
    int32_t secondPort; // RQ_NET_CONFIGURE::secondPort
    int32_t port;       // TCP port
    uint8_t gap1[4];
    int32_t thirdPort; // RQ_NET_CONFIGURE::thirdPort
    uint8_t gap2[17];
    char mac[32];
    uint8_t gap3[3];
};

static_assert(std::is_trivially_copyable_v<LOGININFO>);
static_assert(sizeof(LOGININFO) == 164);
static_assert(offsetof(LOGININFO, Reserved) == 0);
static_assert(offsetof(LOGININFO, Row) == 4);
static_assert(offsetof(LOGININFO, DevFac) == 8);
static_assert(offsetof(LOGININFO, Adress) == 12);
static_assert(offsetof(LOGININFO, Port) == 32);
static_assert(offsetof(LOGININFO, UserName) == 36);
static_assert(offsetof(LOGININFO, PassWord) == 100);

static_assert(std::is_trivially_copyable_v<RQ_NET_CONFIGURE>);
static_assert(sizeof(RQ_NET_CONFIGURE) == 112);
static_assert(offsetof(RQ_NET_CONFIGURE, address) == 0 && sizeof(RQ_NET_CONFIGURE::address) == 20);
static_assert(offsetof(RQ_NET_CONFIGURE, netmask) == 20 && sizeof(RQ_NET_CONFIGURE::netmask) == 20);
static_assert(offsetof(RQ_NET_CONFIGURE, gateway) == 40 && sizeof(RQ_NET_CONFIGURE::gateway) == 20);
static_assert(offsetof(RQ_NET_CONFIGURE, mac) == 60 && sizeof(RQ_NET_CONFIGURE::mac) == 32);
static_assert(offsetof(RQ_NET_CONFIGURE, port) == 92);
static_assert(offsetof(RQ_NET_CONFIGURE, secondPort) == 96);
static_assert(offsetof(RQ_NET_CONFIGURE, thirdPort) == 100);
static_assert(offsetof(RQ_NET_CONFIGURE, valid) == 104);
static_assert(offsetof(RQ_NET_CONFIGURE, interfaceFlags) == 108 && sizeof(RQ_NET_CONFIGURE::interfaceFlags) == 4);

static_assert(std::is_trivially_copyable_v<RQ_CONFIG_NET_COMMON>);
static_assert(sizeof(RQ_CONFIG_NET_COMMON) == 144);
static_assert(sizeof(NetCommonLayout) == sizeof(RQ_CONFIG_NET_COMMON));
static_assert(offsetof(NetCommonLayout, ip) == 64);
static_assert(offsetof(NetCommonLayout, netmask) == 68);
static_assert(offsetof(NetCommonLayout, gateway) == 72);
static_assert(offsetof(NetCommonLayout, secondPort) == 76);
static_assert(offsetof(NetCommonLayout, port) == 80);
static_assert(offsetof(NetCommonLayout, thirdPort) == 88);
static_assert(offsetof(NetCommonLayout, mac) == 109);
static_assert(offsetof(NetCommonLayout, gap3) == 141);

// The channel-name block: 32 entries of a channel index and a 128-byte name, entry i at 132 * i.
static_assert(std::is_trivially_copyable_v<RQ_CHANNELNAME_CFG>);
static_assert(offsetof(ChannelNameEntry, channel) == 0);
static_assert(offsetof(ChannelNameEntry, name) == 4 && sizeof(ChannelNameEntry::name) == 128);
static_assert(sizeof(ChannelNameEntry) == 132);
static_assert(sizeof(RQ_CHANNELNAME_CFG) == 32 * 132);

// Both text fields of a CommandMessage hold any of the three network records.
static_assert(sizeof(LOGININFO) <= 256 && sizeof(RQ_NET_CONFIGURE) <= 256 && sizeof(RQ_CONFIG_NET_COMMON) <= 256);

Q_DECLARE_METATYPE(LOGININFO)
Q_DECLARE_METATYPE(RQ_NET_CONFIGURE)
Q_DECLARE_METATYPE(RQ_CONFIG_NET_COMMON*)

// Registers the three records (the network block as a pointer) for queued signals; any thread, any
// number of times.
inline void RegisterDeviceNetworkRecords() {
    qRegisterMetaType<LOGININFO>("LOGININFO");
    qRegisterMetaType<RQ_NET_CONFIGURE>("RQ_NET_CONFIGURE");
    qRegisterMetaType<RQ_CONFIG_NET_COMMON*>("RQ_CONFIG_NET_COMMON*");
}
