// The Sadp stand-in: asks the simulator's search port for the devices of maker "hikvision" and
// hands every answer to the caller's callback on its own thread.
#include "Sadp.h"

#include "DevsimPersonality.h"
#include "FixedText.h"
#include "MakerSearchThread.h"

using namespace devsim;

namespace {

MakerSearchThread& search() {
    static MakerSearchThread* s = new MakerSearchThread("hikvision");
    return *s;
}

SadpDeviceInfo toInfo(const MakerLanEntry& e) {
    SadpDeviceInfo info{};
    copyText(info.serialNumber, sizeof info.serialNumber, e.model + e.mac);
    copyText(info.mac, sizeof info.mac, e.mac);
    copyText(info.address, sizeof info.address, e.address);
    copyText(info.mask, sizeof info.mask, e.mask);
    info.deviceType = e.typeCode;
    info.port = e.port;
    copyText(info.description, sizeof info.description, e.name);
    return info;
}

} // namespace

SADP_API int SADP_Start_V30(SadpDeviceCallback callback, int mode, void* user) {
    if (!callback || mode != 1)
        return 0;
    return search().start([callback, user](const MakerLanEntry& entry) {
        const SadpDeviceInfo info = toInfo(entry);
        callback(&info, user);
    })
               ? 1
               : 0;
}

SADP_API int SADP_Stop(void) {
    return search().stop() ? 1 : 0;
}

SADP_API void SADP_TestSetAnswerCopies(int copies) {
    search().setAnswerCopies(copies);
}
