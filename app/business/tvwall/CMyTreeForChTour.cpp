/*
 * Turns a drop of device-tree rows into one itemDroped signal per row whose device still exists.
 * The tree adds no rows itself; the receiver of the signal does what is needed with the node.
 */
#include "CMyTreeForChTour.h"

#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DeviceTreeDrag.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QDropEvent>

CMyTreeForChTour::CMyTreeForChTour(QWidget* parent) : QTreeWidget(parent) {}

void CMyTreeForChTour::dropEvent(QDropEvent* event) {
    if (!DeviceTreeDrag::IsOwnRows(event))
        return;
    if (!m_acceptDrop) {
        CInitLanguage* language = CInitLanguage::GetInstance();
        TipsDlg prompt(this);
        prompt.ShowTip(language->GetText(QStringLiteral("Tip.Please select a channel!")),
                       language->GetText(QStringLiteral("Prompt")), true, 0);
        return;
    }
    for (Tree_Item_Node* node : DeviceTreeDrag::Nodes(event->mimeData())) {
        if (!node)
            break;
        // A row whose device is gone by now is passed over.
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(node->id);
        if (!device)
            continue;
        // The lookup just proves that the device exists, so it is released before the signal runs
        // the receiver's code.
        DataCenter::ReleaseDevice(device);
        emit itemDroped(node);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
