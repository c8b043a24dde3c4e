/*
 * Reference counting and storage for a PDU, which holds one reference on its message until that
 * message is replaced or the PDU is destroyed.
 */
#include "RTSPPdu.h"

#include "http/src/http.h"

#include <cstring>

CRTSPPdu::~CRTSPPdu() {
    if (m_message)
        m_message->Release();
}

int CRTSPPdu::Release() {
    const int before = m_refCount.fetch_sub(1);
    if (before < 2) {
        delete this;
        return 0;
    }
    return before - 1;
}

int CRTSPPdu::SetMessage(HTTPCommon* message) {
    if (!message)
        return -1;
    // The new message is referenced before the old one is released, so setting the same message
    // again cannot destroy it.
    message->AddRef();
    if (m_message)
        m_message->Release();
    m_message = message;
    return 0;
}

void CRTSPPdu::SetRaw(const char* bytes, int count) {
    if (count < 0 || !bytes)
        count = 0;
    if (count > kMaxRaw)
        count = kMaxRaw;
    memcpy(m_raw, bytes, static_cast<size_t>(count));
    m_rawLength = count;
}
