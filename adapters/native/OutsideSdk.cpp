#include "OutsideSdk.h"

#include "AdapterFolder.h"
#include "DynamicLibrary.h"

#include <QDebug>

namespace {

// What an entry that was not found does: answer the failure value of its result type.
template <typename Fn> struct Absent;
template <typename Result, typename... Args> struct Absent<Result (*)(Args...)> {
    static Result Call(Args...) { return Result(); }
};

template <typename Fn> void Bind(void* module, const char* name, Fn* entry, bool* complete) {
    *entry = reinterpret_cast<Fn>(platform::FindExport(module, name));
    if (*entry)
        return;
    *entry = &Absent<Fn>::Call;
    *complete = false;
    qDebug("LumeSDK: %s not found", name);
}

void* LoadBeside(const std::string& folder, const char* file) {
    std::string error;
    void* module = platform::LoadLibraryFile(folder + "/" + file, &error);
    if (!module)
        qDebug("LumeSDK: %s", error.c_str());
    return module;
}

} // namespace

OutsideSdk BindOutsideSdk(const std::string& folder) {
    // The libraries stay loaded for the life of the process, as the adapter itself does.
    void* corvane = LoadBeside(folder, CORVANE_LIBRARY_NAME);
    void* tessaly = LoadBeside(folder, TESSALY_LIBRARY_NAME);
    OutsideSdk sdk{};
    sdk.complete = corvane && tessaly;
#define OUTSIDE_SDK_BIND_CORVANE(member, type, name) Bind(corvane, name, &sdk.member, &sdk.complete);
#define OUTSIDE_SDK_BIND_TESSALY(member, type, name) Bind(tessaly, name, &sdk.member, &sdk.complete);
    OUTSIDE_SDK_CORVANE_ENTRIES(OUTSIDE_SDK_BIND_CORVANE)
    OUTSIDE_SDK_TESSALY_ENTRIES(OUTSIDE_SDK_BIND_TESSALY)
#undef OUTSIDE_SDK_BIND_CORVANE
#undef OUTSIDE_SDK_BIND_TESSALY
    return sdk;
}

const OutsideSdk& ProcessOutsideSdk() {
    static const OutsideSdk sdk = BindOutsideSdk(AdapterFolder());
    return sdk;
}
