#pragma once

#include "CProcessBase.h"

// The talk module of the command bus. Until its handlers are written it answers every request of
// its code range with a failure, so that no caller waits for ever.
class CDevTalkMdl : public CProcessBase {
public:
    explicit CDevTalkMdl(CProcessBase* router) : CProcessBase(router, false) {}
    ~CDevTalkMdl() override { Stop(-1); }

protected:
    int DealWithOneRequest(const RoutedMessage&) override { return -1; }
};
