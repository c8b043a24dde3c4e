#include "SdkCatalogue.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Reads one attribute: text into a 256-byte field (255 characters at most), or a number as atoi
// reads it. Returns whether the attribute was present; a missing one leaves the field as it is.
bool ReadText(const TiXmlElement* element, const char* name, char (&field)[256]) {
    const char* value = element->Attribute(name);
    if (!value)
        return false;
    std::strncpy(field, value, sizeof field - 1);
    field[sizeof field - 1] = '\0';
    return true;
}

bool ReadNumber(const TiXmlElement* element, const char* name, int32_t* number) {
    const char* value = element->Attribute(name);
    if (!value)
        return false;
    *number = std::atoi(value);
    return true;
}

// The limit of a list: atoi of Total's Number; -1 when Number is missing.
int ListLimit(const TiXmlElement* total) {
    const char* number = total->Attribute("Number");
    return number ? std::atoi(number) : -1;
}

} // namespace

SdkCatalogue::SdkCatalogue(const std::string& sdkFolder)
    : m_sdkFolder(sdkFolder), m_cataloguePath(sdkFolder + "/" + kCatalogueName) {}

SdkCatalogue::~SdkCatalogue() = default;

std::string SdkCatalogue::InSdkFolder(const char* relative) const {
    return m_sdkFolder + "/" + relative;
}

void SdkCatalogue::Load() {
    m_netEntries.clear();
    m_playEntries.clear();
    if (m_cataloguePath.empty())
        return;
    TiXmlDocument document;
    if (!document.LoadFile(m_cataloguePath.c_str()))
        return;
    Parse(document.FirstChildElement("NetSDK"), document.FirstChildElement("PlaySDK"));
}

int SdkCatalogue::Parse(const TiXmlElement* netSdk, const TiXmlElement* playSdk) {
    if (!netSdk || !playSdk)
        return kMissingSection;
    if (const TiXmlElement* total = netSdk->FirstChildElement("Total"))
        ReadNetEntries(total);
    if (const TiXmlElement* total = playSdk->FirstChildElement("Total"))
        ReadPlayEntries(total);
    return 0;
}

bool SdkCatalogue::EntryFilesPresent(const TiXmlElement* entry, const char* libraryPath) const {
    if (!FileExists(InSdkFolder(libraryPath)))
        return true; // an absent library is kept; its further files are not examined
    for (const TiXmlElement* file = entry->FirstChildElement("Filepath"); file;
         file = file->NextSiblingElement("Filepath")) {
        const char* path = file->Attribute("path");
        if (!path || !FileExists(InSdkFolder(path)))
            return false;
    }
    return true;
}

template <typename Info, typename Reader>
int SdkCatalogue::ReadEntries(const TiXmlElement* total, const char* name, std::map<int, Info>* entries, Reader read) {
    const int limit = ListLimit(total);
    if (limit < 0)
        return -1;
    int visited = 0;
    for (const TiXmlElement* entry = total->FirstChildElement(name); entry && visited < limit;
         entry = entry->NextSiblingElement(name), ++visited) {
        Info info;
        if (!read(entry, &info) || !EntryFilesPresent(entry, info.path)) {
            m_allValid = false; // a dropped entry counts as visited
            continue;
        }
        (*entries)[info.fac] = info;
    }
    return 0;
}

// Each attribute read overwrites the status: an entry needs its last attribute (decode for an
// adapter, Dirpath for a play library); a missing earlier one only leaves its field empty.
int SdkCatalogue::ReadNetEntries(const TiXmlElement* total) {
    return ReadEntries(total, "NetSDKName", &m_netEntries, [](const TiXmlElement* entry, NetSdkInfo* info) {
        bool found = ReadText(entry, "path", info->path);
        found = ReadNumber(entry, "fac", &info->fac);
        found = ReadText(entry, "Dirpath", info->Dirpath);
        found = ReadText(entry, "Info", info->Info);
        found = ReadNumber(entry, "decode", &info->decode);
        return found;
    });
}

int SdkCatalogue::ReadPlayEntries(const TiXmlElement* total) {
    return ReadEntries(total, "PlaySDKName", &m_playEntries, [](const TiXmlElement* entry, PlaySdkInfo* info) {
        bool found = ReadText(entry, "path", info->path);
        found = ReadNumber(entry, "fac", &info->fac);
        found = ReadText(entry, "Dirpath", info->Dirpath);
        return found;
    });
}
