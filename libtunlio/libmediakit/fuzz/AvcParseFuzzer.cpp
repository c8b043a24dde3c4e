// Feeds arbitrary bytes to the H.264 readers: as a sequence parameter set, as an access unit and as
// an AVC configuration record; nothing may be read outside the input, and every loop must end.
#include "vantor/MetaData.h"
#include "vantor/Utils.h"
#include "vantor/VBuffer.h"
#include "vantor/VMessage.h"
#include "vantor/avc_parse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantor;
    sp<VBuffer> buffer = VBuffer::CreateAsCopy(data, size);
    int32_t width, height, sarWidth, sarHeight;
    FindAVCDimensions(buffer, &width, &height, &sarWidth, &sarHeight);

    MakeAVCCodecSpecificData(buffer);
    IsIDR(buffer);
    IsAVCReferenceFrame(buffer);
    ExtractDimensionsFromVOLHeader(data, size, &width, &height);

    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, "video/avc");
    meta->setInt32(kKeyWidth, 16);
    meta->setInt32(kKeyHeight, 16);
    meta->setData(kKeyAVCC, kTypeAVCC, data, size);
    sp<VMessage> msg;
    convertMetaDataToMessage(meta, &msg);
    if (msg != nullptr) {
        sp<MetaData> back = new MetaData;
        convertMessageToMetaData(msg, back);
    }
    return 0;
}
