#pragma once

#include "CProcessBase.h"

// The playback module of the command bus. Until its handlers are written it answers every request of
// its code range with a failure, so that no caller waits for ever.
class CPlayBackMdl : public CProcessBase {
public:
    explicit CPlayBackMdl(CProcessBase* router) : CProcessBase(router, false) {}
    ~CPlayBackMdl() override { Stop(-1); }

protected:
    int DealWithOneRequest(const RoutedMessage&) override { return -1; }
};
