/*
 * Asks a device for its personality and compares the maker; personality may be overwritten even
 * when the result is false.
 */
#include "MakerDevice.h"

namespace devsim {

bool isMakerDevice(DevsimSession& session, const std::string& maker, int waitMs, MakerPersonality* personality) {
    std::vector<uint8_t> data;
    if (session.request(OpPersonality, {}, &data, waitMs) != ResultOk)
        return false;
    Reader reader(data);
    return personality->read(reader) && personality->maker == maker;
}

} // namespace devsim
