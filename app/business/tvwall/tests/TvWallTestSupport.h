#pragma once

// What the TV-wall tests share: mouse and drag events delivered as the window system delivers
// them, device-tree drag data, and a scratch installation with decoders in the data store.

#include "DeviceTreeFixture.h"
#include "MouseEvents.h"

#include "DeviceTreeDrag.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVector>
#include <QWidget>
#include <QtTest>

#include <memory>

// A mouse event at a global position, for a widget that may move under a mouse that does not (a
// size handle while it resizes).
inline void MouseAt(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    // A move carries the held left button; a release holds no button any more.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button)
                                  : type == QEvent::MouseMove      ? Qt::MouseButtons(Qt::LeftButton)
                                                                   : Qt::MouseButtons(Qt::NoButton);
    MouseEvents::Send(widget, type, widget->mapFromGlobal(global), changed, held);
}

// Drag data of device-tree rows in the item model's standard format; a null node is a row without
// a record.
inline std::unique_ptr<QMimeData> RowsData(const QVector<const Tree_Item_Node*>& nodes) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    int row = 0;
    for (const Tree_Item_Node* node : nodes) {
        QMap<int, QVariant> roles;
        roles.insert(Qt::DisplayRole, QStringLiteral("row"));
        if (node)
            roles.insert(kTreeNodeRole, TreeNodeData(node));
        stream << row++ << 0 << roles;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(DeviceTreeDrag::kFormat), bytes);
    return data;
}

// Sends a drag enter and a drop of data to target; whether each was accepted.
struct DropOutcome {
    bool enterAccepted;
    bool dropAccepted;
};
inline DropOutcome SendDrop(QWidget* target, const QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// A node of a device row.
inline Tree_Item_Node DeviceNode(int id, int kind = Tree_Item_Node::Device, int channel = 0) {
    Tree_Item_Node node{};
    node.kind = kind;
    node.id = id;
    node.channel = channel;
    return node;
}

// The device-tree fixture's store (decoder 7 "Decoder South", DVR 2 "Dvr South") with two more
// decoders: one named "Decoder North" and one without a name at 10.0.0.21. While it exists, drops
// count as started in this program and prompts are not answered in advance.
class TvWallStore {
public:
    DeviceTreeFixture fixture;
    int north = 0;
    int unnamed = 0;

    bool Install() {
        if (!fixture.Install(kDeviceTreeData))
            return false;
        north = AddStoreDevice("Decoder North", "10.0.0.20", 1, 4, 2, 0);
        unnamed = AddStoreDevice("", "10.0.0.21", 1, 4, 2, 0);
        DeviceTreeDrag::SetTestSource(&m_dragSource);
        TipsDlg::ClearTestAnswer();
        return north > 0 && unnamed > 0;
    }
    ~TvWallStore() {
        DeviceTreeDrag::SetTestSource(nullptr);
        TipsDlg::ClearTestAnswer();
    }
    // Online with a recorded division, or offline (division 0 meaning none recorded).
    static void SetDecoder(int id, bool online, int division) {
        DataCenter* store = DataCenter::GetInstance();
        store->SetDeviceStatus(id, online ? 2 : 0);
        if (division)
            store->SetDecoderScreenDivision(id, division);
    }

private:
    QWidget m_dragSource;
};

// Base of the TV-wall test classes: every test function runs over a fresh store.
class TvWallTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TvWallStore> m_store;

private slots:
    void init() {
        m_store = std::make_unique<TvWallStore>();
        QVERIFY(m_store->Install());
    }
    void cleanup() { m_store.reset(); }
};
