#pragma once

#include "CDeviceTreeModelBase.h"
#include "ListMode.h"

// A device tree of its own for a page, listing what its ListMode flags ask for: decoders, other
// devices, their video channels and their alarm inputs. Devices and channels can be dragged
// (copy). Created while the main window exists: it follows the main window's device signals.
class CMyDeviceListModeModel : public CDeviceTreeModelBase {
    Q_OBJECT
public:
    explicit CMyDeviceListModeModel(ListMode mode, QObject* parent = nullptr);

    ListMode Mode() const { return m_mode; }

public slots:
    // Rebuilds the tree for another mode; the current mode changes nothing.
    void slot_changeListMode(ListMode mode);

protected:
    bool IsListed(const DEVICE_INFO& device) const override;
    void StyleItem(QStandardItem* item, const Tree_Item_Node& node, const DEVICE_INFO* device) const override;
    void AddDeviceChildren(QStandardItem* deviceItem, const DEVICE_INFO& device) override;
    bool IsVideoChannel(const Tree_Item_Node& node) const override;

private:
    ListMode m_mode;
};
