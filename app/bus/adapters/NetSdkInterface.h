#pragma once

#include "DeviceAdapterExports.h"
#include "ResolveExport.h"

// One loaded device adapter. Every operation is named after the adapter export it calls and takes
// that export's arguments; the export is looked up at every call, so a library lacking one still
// works for the rest and only that operation returns its failure value.
class NetSdkInterface {
public:
    // Calls the adapter's Korv_InitSDK with the maker number at once (its result is not used).
    NetSdkInterface(void* module, int fac);

    int Fac() const { return m_fac; }
    void* Module() const { return m_module; }

#define NETSDK_OPERATION(name, result, args)                                                                           \
    template <typename... A> result name(A&&... a) const {                                                             \
        return CallExport<name##Func, true>(m_module, #name, std::forward<A>(a)...);                                   \
    }
    KORV_EXPORT_LIST(NETSDK_OPERATION)
#undef NETSDK_OPERATION

private:
    void* m_module;
    int m_fac;
};
