/*
 * Creates the controller through a replaceable factory, held in a function-local static so that it
 * is constructed on first use.
 */
#include "IBackupController.h"

#include "CClient.h"

namespace {
IBackupController::Factory& TestFactory() {
    static IBackupController::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<IBackupController> IBackupController::Create(QWidget* window) {
    if (TestFactory())
        return TestFactory()(window);
    return std::make_unique<CClient>(window);
}

void IBackupController::SetFactory(Factory factory) {
    TestFactory() = std::move(factory);
}
