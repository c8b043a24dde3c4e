// Reads arbitrary alarmlink.xml text; whatever was read must survive a write and a second read
// unchanged.
#include "AlarmLinkageConfig.h"
#include "XmlAttributes.h"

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
    // Read as the client reads alarmlink.xml.
    TiXmlDocument doc;
    if (!XmlAttributes::ParseDocument(&doc, QByteArray(reinterpret_cast<const char*>(data), int(size))))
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
