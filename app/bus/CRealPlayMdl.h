#pragma once

#include "CProcessBase.h"

// The live module of the command bus. Until its handlers are written it answers every request of
// its code range with a failure, so that no caller waits for ever.
class CRealPlayMdl : public CProcessBase {
public:
    explicit CRealPlayMdl(CProcessBase* router) : CProcessBase(router, false) {}
    ~CRealPlayMdl() override { Stop(-1); }

protected:
    int DealWithOneRequest(const RoutedMessage&) override { return -1; }
};
