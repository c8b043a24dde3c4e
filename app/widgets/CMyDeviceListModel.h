#pragma once

#include "CDeviceTreeModelBase.h"

// The program-wide device tree: every device of the signed-in user with its video channels, each
// item with its kind letter under kTreeLetterRole. Device names are editable. The main window
// creates it and connects its device and group signals to it.
class CMyDeviceListModel : public CDeviceTreeModelBase {
    Q_OBJECT
public:
    // The instance, created and built on the first call (GUI thread).
    static CMyDeviceListModel* GetInstance();
    // Deletes the instance; the next GetInstance builds a new one.
    static void ReleaseInstance();

protected:
    bool IsListed(const DEVICE_INFO& device) const override;
    void StyleItem(QStandardItem* item, const Tree_Item_Node& node, const DEVICE_INFO* device) const override;
    void AddDeviceChildren(QStandardItem* deviceItem, const DEVICE_INFO& device) override;
    bool IsVideoChannel(const Tree_Item_Node& node) const override;

private:
    CMyDeviceListModel();
};
