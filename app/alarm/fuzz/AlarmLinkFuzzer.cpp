// Reads arbitrary alarmlink.xml text; whatever was read must survive a write and a second read
// unchanged.
#include "AlarmLinkageConfig.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Print(const TiXmlDocument& doc) {
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.CStr();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
        return 0;
    AlarmLinkageConfig config;
    config.ReadXml(doc);
    TiXmlDocument written;
    config.WriteXml(&written);

    AlarmLinkageConfig again;
    if (again.ReadXml(written) != 0)
        std::abort();
    TiXmlDocument rewritten;
    again.WriteXml(&rewritten);
    if (Print(written) != Print(rewritten))
        std::abort();
    return 0;
}
