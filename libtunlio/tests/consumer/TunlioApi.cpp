/*
 * Fills a table of function pointers by looking up C++ mangled names in an opened library. A name
 * that is not found leaves its slot null and is added to missing, so callers check that list
 * before using a slot.
 */
#include "TunlioApi.h"

namespace consumer {

TunlioApi::TunlioApi(TunlioLibrary& library) {
    // These two slots are static and shared by every LibRef, so a later TunlioApi rebinds them for
    // all.
    bind(library, RefOps::inc, "_ZNK6vantor10RefCounted9incStrongEPKv");
    bind(library, RefOps::dec, "_ZNK6vantor10RefCounted9decStrongEPKv");

    // The mangled name carries the parameter types: PKct is const char* and unsigned short, as in
    // the slot. The return type is not part of it, so a mismatch there would not show as a missing
    // name.
    bind(library, setSearchTarget, "_ZN6vantor13SearchHandler15setSearchTargetEPKct");
    bind(library, setNameserver, "_ZN6vantor14NetEnvironment13setNameserverEPKc");
    bind(library, setFallbackNameserver, "_ZN6vantor11DNSResolver21setFallbackNameserverEPKc");
    bind(library, setNameserverPort, "_ZN6vantor11DNSResolver17setNameserverPortEt");
    bind(library, setLocationServerHost, "_ZN6vantor14TunlLBSHandler13setServerHostEPKc");
    bind(library, setLocationServerPort, "_ZN6vantor14TunlLBSHandler13setServerPortEt");
    bind(library, setProbeServer, "_ZN6vantor14NetEnvironment17setFallbackServerEPKc");
    bind(library, setProbePort, "_ZN6vantor14NetEnvironment12setProbePortEt");

    bind(library, createService, "_ZN6vantor11TunlService6CreateERKNS_2spINS_14NotifyListenerEEE");
    bind(library, startService, "_ZN6vantor11TunlService5startEv");
    bind(library, stopService, "_ZN6vantor11TunlService4stopEv");
    bind(library, addGID, "_ZN6vantor11TunlService6addGIDEPKcS2_tt");

    bind(library, createChannel, "_ZN6vantor11DataChannel6CreateERKNS_2spINS_11TunlServiceEEEj");
    bind(library, setChannelListener, "_ZN6vantor11DataChannel22setDataChannelListenerEPNS_21OnDataChannelListenerE");
    bind(library, setMetaData, "_ZN6vantor11DataChannel11setMetaDataEPKcS2_S2_iii");
    bind(library, setModeChangeable, "_ZN6vantor11DataChannel17setModeChangeableEb");
    bind(library, startChannel, "_ZN6vantor11DataChannel5startEv");
    bind(library, sendData, "_ZN6vantor11DataChannel8sendDataEPKhj");
    bind(library, stopChannel, "_ZN6vantor11DataChannel4stopEv");

    // This one has C linkage, so its name is plain.
    bind(library, sctCleanup, "cleanup");
}

} // namespace consumer
