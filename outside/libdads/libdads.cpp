// The libdads stand-in: asks the simulator's search port for the devices of maker "teksdk" and
// hands every answer to the caller's callback on its own thread.
#include "libdads.h"

#include "MakerSearchThread.h"

using namespace devsim;

namespace {

constexpr int32_t kVersion = 2;

MakerSearchThread& search() {
    static MakerSearchThread* s = new MakerSearchThread("teksdk");
    return *s;
}

} // namespace

DADS_API int DAD_StartService(DadSearchCallback callback) {
    if (!callback)
        return 0;
    return search().start([callback](const MakerLanEntry& e) {
        callback(kVersion, e.model.c_str(), e.mac.c_str(), e.address.c_str(), e.mask.c_str(), "0.0.0.0", e.port, 80,
                 e.channels, 0, 0, e.name.c_str(), "", (e.model + e.mac).c_str(), e.typeCode, "");
    })
               ? 1
               : 0;
}

DADS_API int DAD_StopService(void) {
    return search().stop() ? 1 : 0;
}

DADS_API void DAD_TestSetAnswerCopies(int copies) {
    search().setAnswerCopies(copies);
}
