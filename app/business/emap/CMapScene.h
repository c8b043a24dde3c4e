#pragma once

#include <QGraphicsScene>
#include <QMap>
#include <QPixmap>
#include <QPoint>

class QGraphicsPixmapItem;
class QGraphicsWidget;
class TiXmlElement;

// Hot spots of one map, keyed by item key.
using EMapItems = QMap<qint64, QGraphicsWidget*>;

// One map: its picture at the origin (scene coordinates are picture pixels) and one hot spot per
// child of its SCENE element. The scene owns its items; the elements stay with the document.
class CMapScene : public QGraphicsScene {
    Q_OBJECT
public:
    CMapScene(QObject* parent, bool editable);

    // Loads a picture of the maps folder; null (and no picture) when it cannot be loaded or the
    // name is not a plain file name.
    QPixmap* LoadPicture(const QString& name);
    // Builds the hot spots from the children of a SCENE element and records it.
    void SetSceneElement(TiXmlElement* element);
    // Adds a hot spot for a dropped IDEV element (taken over) or a picture entry (copied into a new
    // IIMG) at scene point (x, y); false when refused, the caller then keeps the element.
    bool AddElement(TiXmlElement* element, int x, int y);
    bool AddElement(TiXmlElement* element, const QPoint& point) { return AddElement(element, point.x(), point.y()); }
    // Removes device hot spots whose device no longer exists (links stay).
    void PurgeDeletedDevices();
    // Takes the SCENE element out of the document.
    void DeleteSceneElement();

    QPixmap* Picture() { return &m_picture; }
    EMapItems& Items() { return m_items; }
    TiXmlElement* SceneElement() const { return m_sceneElement; }
    bool IsEditable() const { return m_editable; }
    int MapId() const { return m_mapId; }
    void SetMapId(int id) { m_mapId = id; }
    int SceneId() const { return m_sceneId; }
    void SetSceneId(int id) { m_sceneId = id; }
    int OngoingAlarms() const { return m_ongoingAlarms; }
    void SetOngoingAlarms(int count) { m_ongoingAlarms = count; }

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(qint64 key);
    void itemRClicked(qint64 key);
    void itemDoubleClicked(qint64 key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemChanged();
    void updateItems(EMapItems& items);

public slots:
    void removeItem(qint64 key);
    void removeItem(QGraphicsItem* item);
    void removeAll();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void PlaceItem(QGraphicsWidget* item, qreal x, qreal y);

    QPixmap m_picture;
    QGraphicsPixmapItem* m_pictureItem = nullptr;
    TiXmlElement* m_sceneElement = nullptr;
    EMapItems m_items;
    bool m_editable;
    int m_mapId = -1;
    int m_sceneId = 0;
    int m_ongoingAlarms = 0;
};
