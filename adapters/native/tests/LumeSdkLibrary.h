#pragma once

// libLumeSDK.so loaded the way the client loads an adapter: dlopen from the SDK folder and every
// export looked up by name.

#include "AdapterLibrary.h"

using LumeSdkLibrary = AdapterLibrary;
