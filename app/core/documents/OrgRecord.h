#pragma once

#include <QList>

#include <cstdint>

// A device group. Copying copies the child list.
struct OrgRecord {
    int32_t OrgID = 0; // parent group id
    int32_t ID = 0;
    void* TreeItem = nullptr; // owned by the device tree
    char OrgName[64] = {};
    QList<int32_t> Children; // direct sub-groups, in load or add order
};
