// Fuzzes the RTP depacketiser and frame assembly: the input is a series of packets, each
// behind a two-byte big-endian length.
#include "Packet.h"
#include "RTPPacket.h"
#include "RtpStreamDec.h"
#include "VdFrame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRtpStreamDec dec(4, 90000);
    CVdFrame frame;
    bool needIFrame = false;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (length > size - pos)
            break;
        CRTPPacket packet;
        packet.Attach(data + pos, static_cast<int>(length));
        dec.inputData(&packet, static_cast<int>(length), &needIFrame);
        for (int got; (got = dec.GetFrame(&frame, &needIFrame)) == 0 || got >= 60;) {
            if (got != 0)
                continue; // a frame taken out and dropped: a later one may be ready
            unsigned sum = 0;
            for (CPacket* p = frame.FrontPacket(); p; p = frame.FrontPacket()) {
                for (int i = 0; i < p->GetLength(); ++i)
                    sum += p->GetData()[i];
                frame.PopFront();
                p->Release();
            }
            frame.Clear();
            (void)sum;
        }
        pos += length;
    }
    return 0;
}
