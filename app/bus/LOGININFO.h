#pragma once

#include <cstddef>
#include <cstdint>

// The login data of a device that the device management pages hand to a network change (requests
// 274 and 275): the configuration module reads the maker number, address, port, user and password.
struct LOGININFO {
    int32_t Reserved0 = 0;
    int32_t Reserved1 = 0;
    int32_t DevFac = 0; // maker number, selects the adapter
    char Adress[20] = {};
    int32_t Port = 0;
    char UserName[64] = {};
    char PassWord[64] = {};
};

static_assert(sizeof(LOGININFO) == 164);
static_assert(offsetof(LOGININFO, DevFac) == 8);
static_assert(offsetof(LOGININFO, Adress) == 12);
static_assert(offsetof(LOGININFO, Port) == 32);
static_assert(offsetof(LOGININFO, UserName) == 36);
static_assert(offsetof(LOGININFO, PassWord) == 100);
