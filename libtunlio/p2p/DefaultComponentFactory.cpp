#include "vantor/DefaultComponentFactory.h"

#include "vantor/BrinSvrHandler.h"
#include "vantor/DNSResolver.h"
#include "vantor/NetEnvironment.h"
#include "vantor/PreConnectHelper.h"
#include "vantor/PreConnectHoleKeeper.h"
#include "vantor/SearchHandler.h"
#include "vantor/TunlLBSHandler.h"

namespace vantor {

sp<INetEnvironment> DefaultComponentFactory::createNetEnvironment(TunlService* service, uint32_t id) {
    return new NetEnvironment(service, id);
}

sp<ISearchHandler> DefaultComponentFactory::createSearchHandler(TunlService* service) {
    return new SearchHandler(service);
}

sp<IDNSResolver> DefaultComponentFactory::createDNSResolver(TunlService* service, uint32_t id) {
    return new DNSResolver(service, id);
}

sp<ILBSHandler> DefaultComponentFactory::createLBSHandler(TunlService* service, uint32_t id) {
    return new TunlLBSHandler(service, id);
}

sp<IBrinSvrHandler> DefaultComponentFactory::createBrinSvrHandler(TunlService* service, uint32_t id) {
    return new BrinSvrHandler(service, id);
}

sp<IPreConnectHelper> DefaultComponentFactory::createPreConnectHelper(TunlService* service) {
    return new PreConnectHelper(service);
}

sp<IHoleKeeper> DefaultComponentFactory::createHoleKeeper(TunlService* service) {
    return new PreConnectHoleKeeper(service);
}

} // namespace vantor
