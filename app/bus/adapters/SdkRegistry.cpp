#include "SdkRegistry.h"

#include "AdapterCallLanes.h"

#include "CInitLanguage.h"
#include "CurrentDirectory.h"
#include "DataCenter.h"
#include "DynamicLibrary.h"
#include "NetSdkInterface.h"
#include "PlaySdkInterface.h"
#include "UserPrompt.h"

#include <QDebug>
#include <QString>

#include <cstring>
#include <vector>

namespace {

template <typename Map> typename Map::mapped_type ValueOr(const Map& map, int key, typename Map::mapped_type fallback) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// A thread's position in one walk: the registry and list it belongs to and the maker number
// handed out last. Each thread walks with its own, so walks on two threads never take entries
// from each other.
struct WalkPosition {
    const void* list = nullptr;
    int lastFac = 0;
};
thread_local WalkPosition t_netWalk;
thread_local WalkPosition t_playWalk;

// The first entry of map, or the one after the thread's position; the position moves to it.
template <typename Map> typename Map::mapped_type WalkStep(const Map& map, WalkPosition* position, bool first) {
    if (first)
        position->list = &map;
    else if (position->list != &map)
        return nullptr; // no walk of this list under way on this thread
    auto it = first ? map.begin() : map.upper_bound(position->lastFac);
    if (it == map.end())
        return nullptr;
    position->lastFac = it->first;
    return it->second;
}

// Built during program start-up, before main: the catalogue is read then.
SdkRegistry g_registry(platform::ExecutableFolder());
} // namespace

SdkRegistry* SdkRegistry::GetInstance() {
    return &g_registry;
}

SdkRegistry::SdkRegistry(const std::string& baseFolder) : SdkCatalogue(baseFolder + "/SDK"), m_baseFolder(baseFolder) {
    Load();
}

SdkRegistry::~SdkRegistry() {
    // The libraries stay loaded until the process ends; only the interface records go, except those of
    // a maker with a call left behind at shutdown, which may still be running through its record: they
    // are kept here until the process ends.
    static auto* const kept = new std::vector<NetSdkInterface*>;
    for (const auto& entry : m_netSdks) {
        if (m_abandoned.count(entry.first))
            kept->push_back(entry.second);
        else
            delete entry.second;
    }
    for (const auto& entry : m_playSdks)
        delete entry.second;
}

void SdkRegistry::Release() {
    if (m_released)
        return;
    m_released = true;
    // An adapter with a call left behind at shutdown stays as it is: the call may still return into it.
    m_abandoned = AdapterCallLanes::AbandonedMakers();
    for (const auto& entry : m_netSdks) {
        if (m_abandoned.count(entry.first)) {
            qDebug("the adapter of maker %d is not shut down: a call of it had not returned", entry.first);
            continue;
        }
        entry.second->Korv_UnInitSDK();
    }
}

void SdkRegistry::LoadAll() {
    if (m_released) {
        m_released = false;
        for (const auto& entry : m_netSdks)
            entry.second->Korv_InitSDK(entry.first);
    }
    for (const auto& entry : NetEntries()) {
        SdkInfo info;
        info.enabled = 1;
        info.fac = entry.first;
        std::memcpy(info.info, entry.second.Info, sizeof info.info);
        DataCenter::GetInstance()->AddSdkInfo(entry.first, info);
    }
    ShowDroppedEntryPrompt();
    LoadNetSdks();
    LoadPlaySdks();
}

void SdkRegistry::ShowDroppedEntryPrompt() {
    if (AllEntriesValid() || m_promptShown)
        return;
    m_promptShown = true;
    CInitLanguage* language = CInitLanguage::GetInstance();
    UserPrompt::Show(language->GetText(QStringLiteral("System.An error is accured on loading SDK!")),
                     language->GetText(QStringLiteral("System.Prompt")), true, 0);
}

void* SdkRegistry::LoadInFolder(const char* dirPath, const char* path) {
    const std::string folder = SdkFolder() + "/" + dirPath;
    const std::string file = SdkFolder() + "/" + path;
    platform::SetCurrentDir(folder);
    std::string error;
    void* module = platform::LoadLibraryFile(file, &error);
    if (!module)
        qDebug() << "loading" << QString::fromStdString(file) << "failed:" << QString::fromStdString(error);
    platform::SetCurrentDir(m_baseFolder);
    return module;
}

void SdkRegistry::LoadNetSdks() {
    for (const auto& entry : NetEntries()) {
        const NetSdkInfo& info = entry.second;
        m_decodeTable[info.fac] = info.decode;
        if (IsNetSdkLoaded(info.fac))
            continue;
        if (void* module = LoadInFolder(info.Dirpath, info.path))
            m_netSdks[info.fac] = new NetSdkInterface(module, info.fac);
    }
}

void SdkRegistry::LoadPlaySdks() {
    for (const auto& entry : PlayEntries()) {
        const PlaySdkInfo& info = entry.second;
        if (IsPlaySdkLoaded(info.fac))
            continue;
        if (void* module = LoadInFolder(info.Dirpath, info.path))
            m_playSdks[info.fac] = new PlaySdkInterface(module, info.fac);
    }
}

NetSdkInterface* SdkRegistry::GetNetSdk(int fac) const {
    return ValueOr(m_netSdks, fac, static_cast<NetSdkInterface*>(nullptr));
}

PlaySdkInterface* SdkRegistry::GetPlaySdk(int fac) const {
    return ValueOr(m_playSdks, fac, static_cast<PlaySdkInterface*>(nullptr));
}

NetSdkInterface* SdkRegistry::FirstNetSdk() {
    return WalkStep(m_netSdks, &t_netWalk, true);
}

NetSdkInterface* SdkRegistry::NextNetSdk() {
    return WalkStep(m_netSdks, &t_netWalk, false);
}

PlaySdkInterface* SdkRegistry::FirstPlaySdk() {
    return WalkStep(m_playSdks, &t_playWalk, true);
}

PlaySdkInterface* SdkRegistry::NextPlaySdk() {
    return WalkStep(m_playSdks, &t_playWalk, false);
}

int SdkRegistry::GetDecodeType(int fac) const {
    return ValueOr(m_decodeTable, fac, -1);
}
