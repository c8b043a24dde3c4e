#pragma once

#include <atomic>

class HTTPCommon;

// A parsed RTSP message together with its raw text: the unit handed between the
// connection and the session. Counted by hand (the count is atomic: a request is released
// by the thread that sent it and by the connection's thread); deleted when released below 2.
class CRTSPPdu {
public:
    enum { kMaxRaw = 3072 };

    CRTSPPdu() = default;
    ~CRTSPPdu();
    CRTSPPdu(const CRTSPPdu&) = delete;
    CRTSPPdu& operator=(const CRTSPPdu&) = delete;

    int AddRef() { return ++m_refCount; }
    int Release();
    // Stores the message and takes a reference on it; -1 for null.
    int SetMessage(HTTPCommon* message);
    HTTPCommon* GetMessage() const { return m_message; }
    // Copies at most kMaxRaw bytes.
    void SetRaw(const char* bytes, int count);
    int RawLength() const { return m_rawLength; }

private:
    HTTPCommon* m_message = nullptr;
    std::atomic<int> m_refCount{0};
    char m_raw[kMaxRaw] = {};
    int m_rawLength = 0;
};
