#pragma once

#include "CProcessBase.h"

// The device login module of the command bus.
class CLoginDeviceMdl : public CProcessBase {
public:
    explicit CLoginDeviceMdl(CProcessBase* router) : CProcessBase(router, false) {}
    ~CLoginDeviceMdl() override { Stop(-1); }

protected:
    int DealWithOneRequest(const RoutedMessage&) override { return -1; }
};
