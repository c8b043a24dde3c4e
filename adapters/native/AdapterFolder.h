#pragma once

#include <string>

// The folder of the library this code is linked into (the SDK folder for libLumeSDK.so); "." when
// it cannot be told.
std::string AdapterFolder();
