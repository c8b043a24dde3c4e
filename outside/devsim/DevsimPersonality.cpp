/*
 * Packs and unpacks the records in which a simulated device describes itself, and maps SDK channel
 * numbers to device channels. The fields travel untagged in a fixed order, so write() and read()
 * of a record must change together.
 */
#include "DevsimPersonality.h"

#include "DevsimClient.h"

namespace devsim {

void MakerPersonality::write(Writer& w) const {
    w.str(maker).i32(typeCode).i32(analogChannels).i32(reportedAnalog).i32(firstAnalog).i32(ipChannels).i32(firstIp);
}

bool MakerPersonality::read(Reader& r) {
    maker = r.str();
    // A reader that runs short gives zeros from then on, so the single ok() below covers all
    // fields; on false the record is already overwritten.
    for (int32_t* v : {&typeCode, &analogChannels, &reportedAnalog, &firstAnalog, &ipChannels, &firstIp})
        *v = r.i32();
    return r.ok();
}

int MakerPersonality::deviceChannel(int sdkChannel) const {
    // Wide arithmetic: the numbers come from a settings file or a peer and may be anything.
    const int64_t channel = sdkChannel;
    if (channel >= firstAnalog && channel - firstAnalog < analogChannels)
        return static_cast<int>(channel - firstAnalog);
    if (channel >= firstIp && channel - firstIp < ipChannels) {
        // With 4 analog channels and IP numbers from 33, SDK number 34 gives 4 + 34 - 33 = 5. The
        // analog range is tried first and wins where the two overlap.
        const int64_t device = int64_t(analogChannels) + channel - firstIp;
        return device >= 0 && device <= INT32_MAX ? static_cast<int>(device) : -1;
    }
    return -1;
}

void MakerLanEntry::write(Writer& w) const {
    w.str(maker).str(name).str(model).str(mac).str(address).str(mask).i32(port).i32(typeCode).i32(channels);
}

bool MakerLanEntry::read(Reader& r) {
    for (std::string* s : {&maker, &name, &model, &mac, &address, &mask})
        *s = r.str();
    port = r.i32();
    typeCode = r.i32();
    channels = r.i32();
    return r.ok();
}

bool requestPersonality(DevsimSession& session, const std::string& maker, int timeoutMs, MakerPersonality* out) {
    std::vector<uint8_t> data;
    if (session.request(OpPersonality, {}, &data, timeoutMs) != ResultOk)
        return false;
    Reader reader(data);
    return out->read(reader) && out->maker == maker;
}

} // namespace devsim
