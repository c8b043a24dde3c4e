// Parses arbitrary bytes as an elementary stream descriptor, directly and through the format
// conversion; every offset must stay inside the input.
#include "vantor/ESDS.h"
#include "vantor/MetaData.h"
#include "vantor/Utils.h"
#include "vantor/VMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantor::ESDS esds(data, size);
    const void* csd;
    size_t csdSize;
    if (esds.getCodecSpecificInfo(&csd, &csdSize) == vantor::OK && csdSize > 0) {
        volatile uint8_t sink = static_cast<const uint8_t*>(csd)[csdSize - 1];
        (void)sink;
    }
    vantor::sp<vantor::MetaData> meta = new vantor::MetaData;
    meta->setCString(vantor::kKeyMIMEType, "audio/mp4a-latm");
    meta->setInt32(vantor::kKeyChannelCount, 2);
    meta->setInt32(vantor::kKeySampleRate, 44100);
    meta->setData(vantor::kKeyESDS, 0, data, size);
    vantor::sp<vantor::VMessage> msg;
    vantor::convertMetaDataToMessage(meta, &msg);
    return 0;
}
