// The consumer's listener of device notices.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

namespace vantor {

class VANTOR_EXPORT NotifyListener : public RefCounted {
public:
    // Defined in the library, which thereby exports the interface's type information.
    ~NotifyListener() override;
    // kind is always 1 and reserved 0; code 1 in the LAN, 2 online, 3 both, or a negative ConnErrCode.
    virtual void onNotify(int kind, int code, int reserved, const char* gid) = 0;
};

} // namespace vantor
