#pragma once

#include "SdkCatalogue.h"

#include <set>
#include <map>
#include <string>

class NetSdkInterface;
class PlaySdkInterface;

// The program's late-bound libraries: reads SDKInfo.xml of <program folder>/SDK when the program
// starts, loads the adapters and play libraries once the operator has logged in, and hands out
// one interface per loaded library by maker number. Libraries stay loaded until the process ends.
//
// After LoadAll the maps are only read, without a lock, by every thread. Each thread walks the
// lists with positions of its own, so walks on different threads never disturb each other.
class SdkRegistry : public SdkCatalogue {
public:
    // The program's registry, built during start-up from the program file's folder.
    static SdkRegistry* GetInstance();

    // A registry over another program folder (tests); reads its catalogue at once.
    explicit SdkRegistry(const std::string& baseFolder);
    ~SdkRegistry() override;

    // Ends the adapters' work (Korv_UnInitSDK): their SDKs' threads stop now, in the main window's
    // release order, rather than while the process exits. The libraries stay loaded; a later LoadAll
    // initialises them again.
    void Release();
    // Hands the adapter entries to the application core, shows the one prompt for dropped entries,
    // then loads the adapters and the play libraries. Runs once, on the GUI
    // thread; later calls load nothing new (after a Release they initialise the adapters again).
    void LoadAll();

    NetSdkInterface* GetNetSdk(int fac) const;
    PlaySdkInterface* GetPlaySdk(int fac) const;
    NetSdkInterface* FirstNetSdk();
    NetSdkInterface* NextNetSdk();
    PlaySdkInterface* FirstPlaySdk();
    PlaySdkInterface* NextPlaySdk();
    int NetSdkCount() const { return static_cast<int>(m_netSdks.size()); }
    bool IsNetSdkLoaded(int fac) const { return m_netSdks.count(fac) != 0; }
    bool IsPlaySdkLoaded(int fac) const { return m_playSdks.count(fac) != 0; }
    // The maker number of the play library for a device family, or -1 when the catalogue named
    // none (callers then use the family's own number). Any maker number may be asked.
    int GetDecodeType(int fac) const;

    const std::string& BaseFolder() const { return m_baseFolder; }

private:
    void LoadNetSdks();
    void LoadPlaySdks();
    void ShowDroppedEntryPrompt();
    // Loads SDK folder/path with SDK folder/dirPath as the current directory; null on failure.
    void* LoadInFolder(const char* dirPath, const char* path);

    std::map<int, NetSdkInterface*> m_netSdks;
    std::map<int, PlaySdkInterface*> m_playSdks;
    std::map<int, int> m_decodeTable;
    std::string m_baseFolder;
    bool m_promptShown = false;
    bool m_released = false;
    // The makers with a call left behind at shutdown (taken at Release): their records are kept.
    std::set<int> m_abandoned;
};
