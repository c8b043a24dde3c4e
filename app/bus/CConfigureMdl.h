#pragma once

#include "CProcessBase.h"

// The configuration module of the command bus. Until its handlers are written it answers every request of
// its code range with a failure, so that no caller waits for ever.
class CConfigureMdl : public CProcessBase {
public:
    explicit CConfigureMdl(CProcessBase* router) : CProcessBase(router, false) {}
    ~CConfigureMdl() override { Stop(-1); }

protected:
    int DealWithOneRequest(const RoutedMessage&) override { return -1; }
};
