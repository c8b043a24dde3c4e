#pragma once

#include <cstdint>

// One recording disk of the plan.
class CXmlBackupDisk {
public:
    virtual ~CXmlBackupDisk() = default;

    int32_t Diskid = 0;
};
