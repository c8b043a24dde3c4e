#pragma once

#include "PlaySdkExports.h"
#include "ResolveExport.h"

// One loaded play library. Every operation is named after the PlayApi_ export it calls and takes
// that export's arguments; the export is looked up at every call, so a missing one only makes that
// operation return its failure value.
class PlaySdkInterface {
public:
    PlaySdkInterface(void* module, int fac) : m_module(module), m_fac(fac) {}

    int Fac() const { return m_fac; }
    void* Module() const { return m_module; }

#define PLAYSDK_OPERATION(name, result, args)                                                                          \
    using name##Func = result(*) args;                                                                                 \
    template <typename... A> result name(A&&... a) const {                                                             \
        return CallExport<name##Func, false>(m_module, #name, std::forward<A>(a)...);                                  \
    }
    PLAYAPI_EXPORT_LIST(PLAYSDK_OPERATION)
#undef PLAYSDK_OPERATION

private:
    void* m_module;
    int m_fac;
};
