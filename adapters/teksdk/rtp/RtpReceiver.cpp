/*
 * Drives one stream from packet to listener. A packet goes into the decoder, then finished frames
 * are pulled until none is ready. One CVdFrame is filled, delivered and reset over and over. The
 * decoder raises the discard flag and ProcessPacket lowers it.
 */
#include "RtpReceiver.h"

#include "Packet.h"
#include "RTPPacket.h"
#include "RtpStreamDec.h"
#include "VdFrame.h"

// The listener is borrowed and must stay valid while packets are fed; decoder and frame are owned.
CRtpReceiver::CRtpReceiver(RTPTransListener* listener)
    : m_listener(listener), m_decoder(new CRtpStreamDec), m_frame(new CVdFrame) {}

CRtpReceiver::~CRtpReceiver() {
    delete m_frame;
    delete m_decoder;
}

void CRtpReceiver::InputData(int, const char* data, int length) {
    if (length <= 0 || !data)
        return;
    CRTPPacket* packet = new CRTPPacket;
    packet->Attach(reinterpret_cast<unsigned char*>(const_cast<char*>(data)), length);
    ProcessPacket(packet);
    packet->Release();
}

int CRtpReceiver::ProcessPacket(CRTPPacket* packet) {
    if (!m_decoder)
        return -1;
    const int result = m_decoder->inputData(packet->GetPacketSize(), packet, &m_discard);
    if (result != 0)
        return result;
    while (m_decoder->GetVideoVdFrame(m_frame) == 0) {
        const int type = m_frame->m_frameType;
        if (m_discard) {
            if (type != CVdFrame::kTypeKey) {
                m_frame->Reset();
                continue;
            }
            m_discard = false;
        }
        if (type != CVdFrame::kTypeKey && type != CVdFrame::kTypeOther) {
            m_frame->Reset();
            continue;
        }
        const int kind = type == CVdFrame::kTypeKey ? 1 : 3;
        // A frame larger than one buffer reaches the listener in several calls of the same kind;
        // only the first buffer holds the header.
        while (!m_frame->m_packets.empty()) {
            CPacket* buffer = m_frame->m_packets.front();
            if (buffer->GetBuffer() && m_listener)
                m_listener->OnFrame(kind, reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetLength());
            // Unlinked before its release, so the later Reset cannot release it twice.
            m_frame->m_packets.pop_front();
            buffer->Release();
        }
        m_frame->Reset();
    }
    return result;
}
