#pragma once

// The configuration handle as the TV-wall page meets it, scripted: the real handle posts through a
// recording main-window host, and the test answers the kept requests as the configuration module
// would: a tour read copies the decoder's record of that output from a whole-block fixture into the
// request's bytes, a tour write copies the record of the request's bytes into the fixture, then the
// handle's answer signal goes out.

#include "BusCodes.h"
#include "CConfigureHandle.h"
#include "DecoderTourConfig.h"
#include "LiveViewHandle.h"
#include "RecordingHost.h"
#include "RequestBytes.h"

#include <QList>

#include <cstring>
#include <memory>

class TourConfigureStandIn {
public:
    // The decoder's side of the block.
    std::unique_ptr<DecoderTourConfig> decoder = std::make_unique<DecoderTourConfig>();

    TourConfigureStandIn() {
        std::memset(decoder.get(), 0, sizeof *decoder);
        MainWindowHost::Install(&m_host);
    }
    ~TourConfigureStandIn() {
        MainWindowHost::Install(nullptr);
        CConfigureHandle::ReleaseInstance();
        LiveViewHandle::ReleaseInstance();
    }

    // The requests posted since the last call, kept for answering.
    QList<CommandMessage> Requests() {
        const QList<CommandMessage> posts = m_host.TakePosts();
        m_pending += posts;
        return posts;
    }
    int Pending() {
        Requests();
        return m_pending.size();
    }
    // Answers the oldest kept request (ok: the module's success); false when none is kept.
    bool AnswerOne(bool ok) {
        Requests();
        if (m_pending.isEmpty())
            return false;
        const CommandMessage request = m_pending.takeFirst();
        // The request's own bytes, found by their number while the page still holds them.
        const std::shared_ptr<RequestBytes> lent = RequestBytes::Find(request.param5);
        const int channel = request.param7;
        const bool tour = request.code == kCodeGetDigitalTour || request.code == kCodeSetDigitalTour;
        if (ok && tour && lent && DecoderTourConfig::IsChannel(channel)) {
            const size_t at = offsetof(DecoderTourConfig, channels) + sizeof(DecoderChannelTour) * size_t(channel);
            auto* mine = reinterpret_cast<uint8_t*>(decoder.get());
            if (request.code == kCodeGetDigitalTour && lent->RoomBytes() >= sizeof *decoder) {
                std::memcpy(lent->Room() + at, mine + at, sizeof(DecoderChannelTour));
                lent->Answered(at, sizeof(DecoderChannelTour));
            } else if (request.code == kCodeSetDigitalTour && lent->InputBytes() >= sizeof *decoder) {
                std::memcpy(mine + at, lent->Input() + at, sizeof(DecoderChannelTour));
            }
        }
        CommandMessage response = request;
        response.kind = 1;
        response.result = ok ? 1 : -1;
        CConfigureHandle::GetInstance()->OnResponse(request, response);
        return true;
    }
    // Answers every kept request, those the answers post included.
    int AnswerAll(bool ok) {
        int answered = 0;
        while (AnswerOne(ok))
            ++answered;
        return answered;
    }

private:
    RecordingHost m_host;
    QList<CommandMessage> m_pending;
};
