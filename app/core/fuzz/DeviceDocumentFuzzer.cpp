// Loads arbitrary data.xml text and walks every device and group, then writes it back and loads the
// written file again: nothing read from a damaged file may crash, hang or touch memory it does not own,
// and the written file must read back with as many devices.
#include "DEVICE_INFO.h"
#include "OrgRecord.h"
#include "XMLDeviceInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath() {
    static std::string path = [] {
        char name[] = "/tmp/velmo-fuzz-dataXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

int CountDevices(XMLDeviceInfo& doc) {
    int count = 0;
    DEVICE_INFO device;
    for (int r = doc.GetFirstDevice(&device); r == 0; r = doc.GetNextDevice(&device))
        ++count;
    return count;
}

void WalkGroups(XMLDeviceInfo& doc) {
    OrgRecord org;
    for (int r = doc.GetFirstOrg(&org); r == 0; r = doc.GetNextOrg(&org)) {
        QList<OrgRecord> children;
        doc.ListSubOrgs(org.ID, &children, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    if (doc.LoadFile(path.c_str()) != 0)
        return 0;
    int id = 0;
    doc.GetGlobalId(&id);
    const int devices = CountDevices(doc);
    WalkGroups(doc);
    doc.DeviceAddressExists("127.0.0.1", 37001);
    doc.DeviceMacExists("02:56:4c:00:00:01");
    if (doc.SaveFile() != 0)
        return 0;

    // Whatever was read must be saved in a form that reads back with the same devices.
    XMLDeviceInfo again;
    again.SetFullRecords(true);
    if (again.LoadFile(path.c_str()) != 0 || CountDevices(again) != devices)
        std::abort();
    return 0;
}
