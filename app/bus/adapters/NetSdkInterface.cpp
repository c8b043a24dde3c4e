/*
 * Keeps the library handle first, since the initialising call looks its export up through it.
 */
#include "NetSdkInterface.h"

NetSdkInterface::NetSdkInterface(void* module, int fac) : m_module(module), m_fac(fac) {
    Korv_InitSDK(fac);
}
