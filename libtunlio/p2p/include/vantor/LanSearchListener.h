// The consumer's listener of LAN search results.
#pragma once

#include "vantor/Export.h"
#include "vantor/LanDevice.h"
#include "vantor/RefCounted.h"
#include "vantor/sp.h"

namespace vantor {

class VANTOR_EXPORT LanSearchListener : public RefCounted {
public:
    // Defined in the library, which thereby exports the interface's type information.
    ~LanSearchListener() override;
    virtual void onDeviceFound(const char* gid, sp<LanDevice>& device) = 0;
    virtual void onSearchFinished() = 0;
};

} // namespace vantor
