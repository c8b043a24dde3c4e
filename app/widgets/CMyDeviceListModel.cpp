/*
 * Supplies one shared device tree that is built on first request, lists every device and marks
 * each item with a letter for its kind. Pointers obtained from GetInstance become invalid once
 * ReleaseInstance has run.
 */
#include "CMyDeviceListModel.h"

#include "DEVICE_INFO.h"

namespace {
CMyDeviceListModel* g_instance = nullptr;
}

CMyDeviceListModel* CMyDeviceListModel::GetInstance() {
    if (!g_instance)
        g_instance = new CMyDeviceListModel();
    return g_instance;
}

void CMyDeviceListModel::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CMyDeviceListModel::CMyDeviceListModel() : CDeviceTreeModelBase(nullptr) {
    // Built here rather than in the base constructor, where these overrides could not yet be
    // reached.
    Build();
}

bool CMyDeviceListModel::IsListed(const DEVICE_INFO&) const {
    return true;
}

void CMyDeviceListModel::StyleItem(QStandardItem* item, const Tree_Item_Node& node, const DEVICE_INFO* device) const {
    switch (node.kind) {
    case Tree_Item_Node::Group:
        item->setData(QStringLiteral("R"), kTreeLetterRole);
        break;
    case Tree_Item_Node::Device:
        // A Device node needs a non-null device; the other kinds do not read it.
        item->setData(device->DevType == 4 ? QStringLiteral("D") : QStringLiteral("E"), kTreeLetterRole);
        item->setEditable(true);
        break;
    default:
        item->setData(QStringLiteral("C"), kTreeLetterRole);
        item->setDragEnabled(true);
        break;
    }
}

void CMyDeviceListModel::AddDeviceChildren(QStandardItem* deviceItem, const DEVICE_INFO& device) {
    AddVideoChannels(deviceItem, device, 0);
}

bool CMyDeviceListModel::IsVideoChannel(const Tree_Item_Node& node) const {
    // The kind is enough here, as AddDeviceChildren asks only for video channels.
    return node.kind == Tree_Item_Node::Channel;
}
