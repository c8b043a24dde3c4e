#include "DevsimPersonality.h"

namespace devsim {

void MakerPersonality::write(Writer& w) const {
    w.str(maker).i32(typeCode).i32(analogChannels).i32(reportedAnalog).i32(firstAnalog).i32(ipChannels).i32(firstIp);
}

bool MakerPersonality::read(Reader& r) {
    maker = r.str();
    for (int32_t* v : {&typeCode, &analogChannels, &reportedAnalog, &firstAnalog, &ipChannels, &firstIp})
        *v = r.i32();
    return r.ok();
}

int MakerPersonality::deviceChannel(int sdkChannel) const {
    if (sdkChannel >= firstAnalog && sdkChannel - firstAnalog < analogChannels)
        return sdkChannel - firstAnalog;
    if (sdkChannel >= firstIp && sdkChannel - firstIp < ipChannels)
        return analogChannels + sdkChannel - firstIp;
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

} // namespace devsim
