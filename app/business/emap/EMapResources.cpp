/*
 * Registers the emap resources through a function-local static, initialised only once.
 */
#include "EMapResources.h"

#include <QtGlobal>

static void InitOnce() {
    Q_INIT_RESOURCE(emap);
}

void InitEMapResources() {
    static const bool done = (InitOnce(), true);
    Q_UNUSED(done);
}
