#pragma once

#include "ContralPanel.h"

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QPointF>

#include <memory>

class CListWidgetWithDrag;
class CMapScene;
class CThumbnail;
class QMimeData;
class TiXmlElement;

// Shows one map of the e-map document at a time, with the control panel (pan, zoom) in the
// top-left corner and the overview in the bottom-right one. Turns drops of device-list rows and
// picture-list entries into hot spots and shows alarms by blinking hot spots. The view owns its
// maps; the elements stay with the document.
class CMapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit CMapView(bool editable, QWidget* parent = nullptr);
    ~CMapView() override;

    // Drops every map (the document is not touched) and loads one per SCENE child of mapInfo.
    void setMapInfo(TiXmlElement* mapInfo, TiXmlElement* imgInfo);
    TiXmlElement* FindImage(int id) const;
    void ShowMap(int id);
    void removeMap(int id);
    void clearAll(bool removeElements);
    void PurgeCurrentMap();
    bool AddHotSpot(TiXmlElement* element, int x, int y);
    bool AddHotSpot(TiXmlElement* element, const QPoint& point) { return AddHotSpot(element, point.x(), point.y()); }
    void CenterMap(const QPoint& point);
    void CenterMap(double x, double y);
    // The picture list whose entries may be dropped here (the editor's).
    void SetPictureList(CListWidgetWithDrag* list) { m_pictureList = list; }
    // Handles a dropped payload at a view position from a source object; true when taken.
    bool DropPayload(const QMimeData* data, const QPoint& viewPos, const QObject* source);

    double Zoom() const { return m_zoom; }
    QPoint Centre() const { return m_centre; }
    CMapScene* CurrentMap() const { return m_currentMap; }
    const QPixmap* CurrentPicture() const { return m_currentPicture; }
    const QMap<int, CMapScene*>& Maps() const { return m_maps; }
    CThumbnail* Thumbnail() const { return m_thumbnail; }
    QWidget* Panel() const { return m_panel; }
    const ContralPanel& PanelForm() const { return *m_form; }

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(qint64 key);
    void itemRClicked(qint64 key);
    void itemDoubleClicked(qint64 key);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);

public slots:
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void translateto(QPoint point);
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int value);
    void on_emapAlarm(ulong device, int channel, int channelType, int state);
    void AllAlarmMiss(ulong device);
    int setMapScene(TiXmlElement* element, bool attach = true, bool makeCurrent = true);
    bool switchMapScene(TiXmlElement* element);
    bool switchMapScene(CMapScene* map, QPointF point);
    bool switchMapScene(int id, QPointF point);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Show(CMapScene* map, const QPointF& point);
    void MoveCentre(int dx, int dy);
    void ForgetPictureOf(CMapScene* map);
    void ConnectMap(CMapScene* map);
    bool DropDeviceRows(const QMimeData* data, const QPoint& point, const QObject* source);
    bool DropPicture(const QMimeData* data, const QPoint& point, const QObject* source);

    std::unique_ptr<ContralPanel> m_form;
    double m_zoom = 50.0;
    QMap<int, CMapScene*> m_maps;
    const QPixmap* m_currentPicture = nullptr;
    QWidget* m_panel = nullptr;
    CThumbnail* m_thumbnail = nullptr;
    TiXmlElement* m_mapInfo = nullptr;
    TiXmlElement* m_imgInfo = nullptr;
    QPoint m_pressPos;
    bool m_editable;
    CMapScene* m_currentMap = nullptr;
    QPoint m_centre;
    CListWidgetWithDrag* m_pictureList = nullptr;
};
