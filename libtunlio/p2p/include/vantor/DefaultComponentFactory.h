// The components a service is built of in production: the network environment, LAN search, the
// DNS resolver, the location- and relay-server clients, pre-connection and the hole keeper.
#pragma once

#include "vantor/Export.h"
#include "vantor/TunlComponents.h"

namespace vantor {

class VANTOR_EXPORT DefaultComponentFactory : public TunlComponentFactory {
public:
    sp<INetEnvironment> createNetEnvironment(TunlService* service, uint32_t id) override;
    sp<ISearchHandler> createSearchHandler(TunlService* service) override;
    sp<IDNSResolver> createDNSResolver(TunlService* service, uint32_t id) override;
    sp<ILBSHandler> createLBSHandler(TunlService* service, uint32_t id) override;
    sp<IBrinSvrHandler> createBrinSvrHandler(TunlService* service, uint32_t id) override;
    sp<IPreConnectHelper> createPreConnectHelper(TunlService* service) override;
    sp<IHoleKeeper> createHoleKeeper(TunlService* service) override;
};

} // namespace vantor
