/*
 * Builds one map as a graphics scene and keeps its hot spots in step with the XML elements behind
 * them. Loading turns the children of a SCENE element into items, and later additions and removals
 * change the item, its element and the m_items entry together. AddElement works only once
 * SetSceneElement has recorded an element. Removal by key, removeAll and the purge all end in the
 * one removeItem that takes an item pointer, and updateItems tells listeners about each such
 * change.
 */
#include "CMapScene.h"

#include "CInitLanguage.h"
#include "CMapImageItem.h"
#include "CMapLabelItem.h"
#include "DataCenter.h"
#include "EMapDocument.h"
#include "EMapXml.h"
#include "MapPictureSize.h"
#include "UserPrompt.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>

#include <tinyxml.h>

#include <cstring>

CMapScene::CMapScene(QObject* parent, bool editable) : QGraphicsScene(parent), m_editable(editable) {}

QPixmap* CMapScene::LoadPicture(const QString& name) {
    const QString path = EMapDocument::PicturePath(name);
    bool tooLarge = false;
    m_picture = path.isEmpty() ? QPixmap() : QPixmap::fromImage(MapPictureSize::Load(path, &tooLarge));
    if (tooLarge) {
        // Stored before pictures were bounded: refused with its cause, never decoded.
        const QString text = MapPictureSize::TooLargeText(name, MapPictureSize::Read(path)) + QLatin1Char(' ') +
                             LanguageText("Tip.The map is not shown.");
        qWarning().noquote() << "e-map:" << text;
        UserPrompt::Tell(text, LanguageText("System.Prompt"));
        return nullptr;
    }
    if (m_picture.isNull()) {
        qDebug() << QStringLiteral("Load picture from %1 false!").arg(name);
        return nullptr;
    }
    delete m_pictureItem;
    // The scene extends 500 pixels past the picture on each side, so the view can scroll beyond
    // its edges: an 800x600 picture gives x from -500 to 1300 and y from -500 to 1100.
    setSceneRect(-500, -500, m_picture.width() + 1000, m_picture.height() + 1000);
    m_pictureItem = addPixmap(m_picture);
    m_pictureItem->setPos(0, 0);
    return &m_picture;
}

void CMapScene::PlaceItem(QGraphicsWidget* item, qreal x, qreal y) {
    item->setPos(x, y);
    addItem(item);
    static_cast<CMapLabelItem*>(item)->ConnectToScene();
}

void CMapScene::SetSceneElement(TiXmlElement* element) {
    for (TiXmlElement* child = element ? element->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        const char* tag = child->Value();
        CMapLabelItem* item = nullptr;
        if (std::strcmp(tag, "IDEV") == 0)
            item = new CMapLabelItem(child, m_editable);
        else if (std::strcmp(tag, "IIMG") == 0)
            item = new CMapImageItem(child, m_editable);
        else
            continue;
        PlaceItem(item, qreal(EMapIntAttribute(child, "posx")), qreal(EMapIntAttribute(child, "posy")));
        // An item without an id is still shown, but it gets no key and no entry in m_items, so
        // lookups by key do not find it.
        bool hasId = false;
        EMapIntAttribute(child, "id", &hasId);
        if (hasId) {
            const qint64 key = EMapElementKey(child);
            m_items[key] = item;
            item->SetKey(key);
        }
    }
    m_sceneElement = element;
}

bool CMapScene::AddElement(TiXmlElement* element, int x, int y) {
    if (!element) {
        emit updateItems(m_items);
        return true;
    }
    bool hasId = false;
    const qint64 id = EMapIntAttribute(element, "id", &hasId);
    // The checks that can refuse come before anything is linked, so after false the caller's
    // element has no new owner.
    if (!hasId || !m_sceneElement)
        return false;
    const qint64 key = EMapElementKey(element);
    if (m_items.contains(key))
        return false;
    CMapLabelItem* item = nullptr;
    if (std::strcmp(element->Value(), "IDEV") == 0) {
        element->SetAttribute("posx", x);
        element->SetAttribute("posy", y);
        item = new CMapLabelItem(element, m_editable);
        m_sceneElement->LinkEndChild(element);
    } else {
        // A SCENE carries the id of its picture, so this stops a map from linking to itself.
        if (EMapIntAttribute(m_sceneElement, "id") == id)
            return false;
        auto* link = new TiXmlElement("IIMG");
        link->SetAttribute("id", element->Attribute("id"));
        link->SetAttribute("posx", x);
        link->SetAttribute("posy", y);
        if (const char* name = element->Attribute("name"))
            link->SetAttribute("name", name);
        item = new CMapImageItem(link, m_editable);
        // LinkEndChild hands the new IIMG to the document; the picture entry it was copied from
        // stays with its owner.
        m_sceneElement->LinkEndChild(link);
    }
    PlaceItem(item, x, y);
    m_items[key] = item;
    item->SetKey(key);
    emit updateItems(m_items);
    return true;
}

void CMapScene::removeItem(qint64 key) {
    if (QGraphicsWidget* item = m_items.value(key, nullptr))
        removeItem(static_cast<QGraphicsItem*>(item));
}

void CMapScene::removeItem(QGraphicsItem* item) {
    if (!item)
        return;
    if (auto* spot = qobject_cast<CMapLabelItem*>(item->toGraphicsObject())) {
        spot->RemoveElement();
        // Remove the entry only when it is this item (a duplicate key keeps the later item).
        if (m_items.value(spot->Key(), nullptr) == spot)
            m_items.remove(spot->Key());
    }
    // The qualified name is needed: a plain removeItem would call this method again without end.
    QGraphicsScene::removeItem(item);
    delete item;
    emit itemChanged();
    // Sent after the entry is gone and the item deleted, so receivers never walk over a dangling
    // pointer.
    emit updateItems(m_items);
}

void CMapScene::removeAll() {
    // The loop ends because each item's Key() equals its key in m_items, so every pass drops one
    // entry. Keep SetKey and the map key the same.
    while (!m_items.isEmpty())
        removeItem(static_cast<QGraphicsItem*>(m_items.first()));
}

void CMapScene::PurgeDeletedDevices() {
    // Works on a copy of the values, since removeItem changes m_items during the loop.
    const QList<QGraphicsWidget*> items = m_items.values();
    for (QGraphicsWidget* widget : items) {
        auto* spot = static_cast<CMapLabelItem*>(widget);
        if (spot->ItemKind() == CMapLabelItem::Link)
            continue;
        const qint64 id = EMapKeyOwner(spot->Key());
        // An id outside 1 to INT32_MAX counts as a missing device, so its hot spot is removed
        // without a lookup.
        DEVICE_INFO* device = (id > 0 && id <= INT32_MAX) ? DataCenter::GetInstance()->GetDevice(int(id)) : nullptr;
        if (device)
            DataCenter::ReleaseDevice(device);
        else
            removeItem(static_cast<QGraphicsItem*>(spot));
    }
}

void CMapScene::DeleteSceneElement() {
    EMapDeleteElement(m_sceneElement);
    m_sceneElement = nullptr;
}

// QGraphicsScene ignores drag moves that no item accepts, and then no drop would follow. Accepting
// them everywhere leaves the decision to the view's dropEvent.
void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    event->accept();
}
