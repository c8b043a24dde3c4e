#include "CUserDeviceModel.h"

namespace {
CUserDeviceModel* g_instance = nullptr;
} // namespace

CUserDeviceModel* CUserDeviceModel::GetInstance() {
    if (!g_instance)
        g_instance = new CUserDeviceModel;
    return g_instance;
}

void CUserDeviceModel::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// Nothing is listed yet, so no change has anything to update.
void CUserDeviceModel::slot_AddDevice(long) {}
void CUserDeviceModel::slot_DelDevice(long, long) {}
void CUserDeviceModel::slot_UpDateDevice(long) {}
void CUserDeviceModel::slot_DelGroup(long) {}
void CUserDeviceModel::slot_UpDateGroup(long) {}
