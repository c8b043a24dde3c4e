/*
 * Builds a device tree limited by mode flags and builds it anew when the mode changes. The
 * overrides tell the base class which devices to list, how to style an item and which children a
 * device gets, and all but the styling and channel tests read m_mode.
 */
#include "CMyDeviceListModeModel.h"

#include "DEVICE_INFO.h"
#include "MainWindowLink.h"

CMyDeviceListModeModel::CMyDeviceListModeModel(ListMode mode, QObject* parent)
    : CDeviceTreeModelBase(parent), m_mode(mode) {
    if (QObject* window = MainWindowLink::Window()) {
        // The window is known here only as a QObject, so signals and slots are matched by their
        // text at run time; renaming one breaks the link without a compile error.
        connect(window, SIGNAL(sig_AddDevice(long)), this, SLOT(slot_AddDevice(long)));
        connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
        connect(window, SIGNAL(sig_UpdateDevice(long)), this, SLOT(slot_UpDateDevice(long)));
    }
    // Called here because virtual calls reach these overrides only after the base constructor has
    // finished.
    Build();
}

void CMyDeviceListModeModel::slot_changeListMode(ListMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The old root goes first so that the new tree does not stand beside it.
    if (QStandardItem* root = RootItem())
        RemoveItem(root, true);
    Build();
}

bool CMyDeviceListModeModel::IsListed(const DEVICE_INFO& device) const {
    if (device.DevType == 4)
        return m_mode & ListModeDecoders;
    // The alarm input flag is not tested here.
    return m_mode & (ListModeDevices | ListModeChannels);
}

void CMyDeviceListModeModel::StyleItem(QStandardItem* item, const Tree_Item_Node& node, const DEVICE_INFO*) const {
    if (node.kind != Tree_Item_Node::Group)
        item->setDragEnabled(true);
}

void CMyDeviceListModeModel::AddDeviceChildren(QStandardItem* deviceItem, const DEVICE_INFO& device) {
    if (m_mode & ListModeChannels)
        AddVideoChannels(deviceItem, device, 1);
    if (!(m_mode & ListModeAlarmInputs))
        return;
    for (int i = 0; i < device.AlarmChannel; ++i) {
        auto* node = NewTreeItemNode(Tree_Item_Node::Channel, device.ID, i);
        QStandardItem* item = NewNodeItem(NumberedName("AlarmChannel", i), node, 5);
        StyleItem(item, *node, &device);
        deviceItem->appendRow(item);
    }
}

bool CMyDeviceListModeModel::IsVideoChannel(const Tree_Item_Node& node) const {
    // Alarm inputs are Channel nodes too, so the kind alone does not decide.
    return node.kind == Tree_Item_Node::Channel && node.channelFlag == 1;
}
