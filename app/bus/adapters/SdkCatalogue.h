#pragma once

#include <cstdint>
#include <map>
#include <string>

class TiXmlElement;

// One adapter entry of SDKInfo.xml.
struct NetSdkInfo {
    int32_t fac = 0;
    int32_t decode = 0; // maker number of the play library that decodes this family's streams
    char path[256] = {};
    char Dirpath[256] = {};
    char Info[256] = {};
};

// One play-library entry of SDKInfo.xml.
struct PlaySdkInfo {
    int32_t fac = 0;
    char path[256] = {};
    char Dirpath[256] = {};
};

// The library catalogue SDKInfo.xml of the SDK folder: the adapter ("net") and play libraries,
// each under a maker number. A later entry with the same maker number replaces an earlier one.
class SdkCatalogue {
public:
    static constexpr const char* kCatalogueName = "SDKInfo.xml";
    // Result of Parse when NetSDK or PlaySDK is missing.
    static constexpr int kMissingSection = -201;

    explicit SdkCatalogue(const std::string& sdkFolder);
    virtual ~SdkCatalogue();

    // Reads the catalogue file; a missing or unreadable file leaves both lists empty.
    void Load();
    // 0, or kMissingSection when a top-level list is missing (nothing read then).
    int Parse(const TiXmlElement* netSdk, const TiXmlElement* playSdk);

    const std::map<int, NetSdkInfo>& NetEntries() const { return m_netEntries; }
    const std::map<int, PlaySdkInfo>& PlayEntries() const { return m_playEntries; }
    // False once an entry was dropped because a file it needs is missing.
    bool AllEntriesValid() const { return m_allValid; }
    const std::string& CataloguePath() const { return m_cataloguePath; }
    const std::string& SdkFolder() const { return m_sdkFolder; }

protected:
    int ReadNetEntries(const TiXmlElement* total);
    int ReadPlayEntries(const TiXmlElement* total);

private:
    template <typename Info, typename Reader>
    int ReadEntries(const TiXmlElement* total, const char* name, std::map<int, Info>* entries, Reader read);
    // Whether every Filepath child names an existing file (looked at only when the library exists).
    bool EntryFilesPresent(const TiXmlElement* entry, const char* libraryPath) const;
    std::string InSdkFolder(const char* relative) const;

    std::map<int, NetSdkInfo> m_netEntries;
    std::map<int, PlaySdkInfo> m_playEntries;
    std::string m_sdkFolder;
    std::string m_cataloguePath;
    bool m_allValid = true;
};
