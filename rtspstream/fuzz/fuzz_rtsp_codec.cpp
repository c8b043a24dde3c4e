// Fuzzes the message codec and the connection's splitting of received bytes.
#include "IRTSPListener.h"
#include "RTSPClient.h"
#include "RTSPPdu.h"
#include "http/src/http.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// Writes out each message it is handed, so the text writer also runs on whatever the connection
// accepted from the input. It keeps no state between calls.
class QuietListener : public IRTSPListener {
public:
    int onDisconnect(int, int) override { return 0; }
    int onSetup(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onAnnounce(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onTeardown(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onOptions(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onDescribe(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onPlay(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onPause(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onRecord(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onGetParameter(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onSetParameter(int, int, CRTSPPdu* p) override { return Touch(p); }
    int onResponse(int, int, CRTSPPdu* p) override { return Touch(p); }
    // Reads each byte of the reported range, so a wrong pointer or length leads to an actual read
    // here.
    int onInterleavedData(int, int, const unsigned char* data, int length) override {
        unsigned sum = 0;
        for (int i = 0; i < length; ++i)
            sum += data[i];
        return static_cast<int>(sum & 1);
    }

private:
    static int Touch(CRTSPPdu* pdu) { return static_cast<int>(strlen(pdu->GetMessage()->ToText()) & 1); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The limit of 1 MiB also keeps the later conversion of size to int in range.
    if (size > 1 << 20)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    // Runs both modes: without requireBody a message with a partial body is returned, with it the
    // same input gives null.
    for (bool requireBody : {false, true}) {
        int consumed = 0;
        int discard = 0;
        HTTPCommon* message = CreateMessage(text, length, &consumed, requireBody, &discard);
        if (message) {
            message->ToText();
            // The message was never given a reference, so it is deleted directly.
            delete message;
        }
    }
    // The listener is shared by all runs and outlives each client, which is built anew per input.
    static QuietListener listener;
    CRTSPClient client(&listener, 0);
    // Deliver in two receives so that split messages and frames are exercised.
    const int first = length / 2;
    // An odd length puts the extra byte in the second part: 7 bytes arrive as 3 and 4, and a
    // single byte as 0 and 1.
    client.onData(0, 0, data, first);
    client.onData(0, 0, data + first, length - first);
    return 0;
}
