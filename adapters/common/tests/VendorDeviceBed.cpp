/*
 * Brings up a simulated device and a vendor adapter for tests. Start runs in a fixed order:
 * simulator, libraries copied into the scratch folder, settings, then loading and initialising the
 * adapter. The first step that fails ends it with a reason in error. Logins and hooks then go
 * through the loaded adapter.
 */
#include "VendorDeviceBed.h"

#include "PrivateFrame.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>

bool VendorDeviceBed::Start(const Setup& setup, std::string* error, const std::vector<std::string>& lumeLibraries) {
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    m_sim = std::make_unique<devsim::DevsimFixture>(setup.devices);
    if (!m_sim->start(error))
        return false;
    m_sim->exportPorts(); // the LAN search finds the simulator's search port through it
    for (const std::string& library : setup.libraries)
        if (!m_sdk.Copy(library))
            return fail("cannot copy " + library);
    const std::string lume = m_sdk.Sdk() + "/LumeSDK";
    // Copy places a file straight in SDK, so each library is then moved down into LumeSDK. From
    // the second library on the folder exists already, hence EEXIST is accepted.
    for (const std::string& library : lumeLibraries) {
        const std::string name = library.substr(library.rfind('/') + 1);
        if (!m_sdk.Copy(library) || (::mkdir(lume.c_str(), 0755) != 0 && errno != EEXIST) ||
            std::rename(m_sdk.InSdk(name).c_str(), (lume + "/" + name).c_str()) != 0)
            return fail("cannot place " + library + " in LumeSDK");
    }
    if (!setup.settings.empty() && !m_sdk.Write(setup.settingsFile, setup.settings))
        return fail("cannot write the settings");
    // The adapter must come first in libraries, and the list must not be empty.
    const std::string adapter = setup.libraries.front().substr(setup.libraries.front().rfind('/') + 1);
    if (!m_adapter.Load(m_sdk.InSdk(adapter).c_str()))
        return fail(std::string("cannot load the adapter: ") + dlerror());
    if (!m_adapter.Korv_InitSDK(setup.fac))
        return fail("Korv_InitSDK failed");
    return true;
}

VendorDeviceBed::~VendorDeviceBed() {
    // The entry is tested because Start may have ended before the adapter was loaded.
    if (m_adapter.Korv_UnInitSDK)
        m_adapter.Korv_UnInitSDK();
}

int VendorDeviceBed::Login(const std::string& key, LoginDeviceInfo* info, const char* address) {
    LoginDeviceInfo scratch{};
    return m_adapter.Korv_LoginDevice(address, Port(key), "admin", "admin", info ? info : &scratch, 0);
}

void* VendorDeviceBed::Hook(const std::string& library, const char* name) {
    // The same file the adapter loaded through its run path: already mapped.
    void* handle = dlopen(m_sdk.InSdk(library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* function = dlsym(handle, name);
    // This gives back only the reference dlopen just took; the function stays valid as long as the
    // adapter keeps the library loaded.
    dlclose(handle);
    return function;
}

void QueryAnswer::Callback(const RecordFileEntry* records, int count, void* user) {
    auto* self = static_cast<QueryAnswer*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Count and entries change under one lock, so a waiter that sees a count other than -99 under
    // it also finds the entries. A negative count leaves them empty.
    self->count = count;
    self->entries.assign(records, records + std::max(count, 0));
}

int YesterdayStart() {
    time_t now = time(nullptr) - 86400;
    tm f{};
    localtime_r(&now, &f);
    return static_cast<int>(devsim::fromLocalFields(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, 0, 0, 0));
}
