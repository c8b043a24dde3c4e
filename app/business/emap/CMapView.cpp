/*
 * Keeps one scene per map, indexed by picture id, and shows at most one of them while pan, zoom,
 * drops and alarms act on it. Whatever moves the view also updates m_centre and the thumbnail, so
 * the frame drawn there follows the visible part. Zooming by buttons or wheel goes through the
 * slider, whose valueChanged signal does the work. m_currentPicture points into a scene, so it
 * must be cleared or replaced before that scene is deleted. Drops end in AddHotSpot, whose result
 * tells the caller whether a new element was taken over.
 */
#include "CMapView.h"

#include "CListWidgetWithDrag.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMyListWidgetItem.h"
#include "CThumbnail.h"
#include "DataCenter.h"
#include "EMapResources.h"
#include "EMapXml.h"
#include "MyMimeData.h"
#include "RuntimeState.h"
#include "Tree_Item_Node.h"

#include <QAbstractItemView>
#include <QDataStream>
#include <QDebug>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QTime>
#include <QToolButton>
#include <QWheelEvent>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

namespace {
const char kDeviceRowsFormat[] = "application/x-qabstractitemmodeldatalist";
// In scene units, which are picture pixels, so one pan step covers more of the screen when zoomed
// in.
constexpr int kPanStep = 50;

// Each slider step is a factor of 1.125, so steps multiply: 2 steps give 1.265625, 0 gives 1 and
// -1 gives about 0.889.
double ZoomScale(double steps) {
    return std::pow(1.125, steps);
}

// Whether a model (any level) holds an item whose record role carries value.
bool ModelHoldsNode(const QAbstractItemModel* model, const QModelIndex& parent, qint64 value) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(kTreeNodeRole).toLongLong() == value || ModelHoldsNode(model, index, value))
            return true;
    }
    return false;
}

} // namespace

CMapView::CMapView(bool editable, QWidget* parent)
    : QGraphicsView(parent), m_form(std::make_unique<ContralPanel>()), m_editable(editable) {
    InitEMapResources();
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setAcceptDrops(true);
    RuntimeState* runtime = RuntimeState::GetInstance();
    setStyleSheet(
        QStringLiteral("QGraphicsView{%1 border-top:1px solid %2;}")
            .arg(runtime->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), QStringLiteral("OEMStyle.conf")),
                 runtime->m_borderColorText));
    m_panel = new QWidget(this);
    m_form->setupUi(m_panel);
    m_panel->move(10, 10);
    m_thumbnail = new CThumbnail(this);

    m_form->slider->setRange(1, 100);
    // 50 is the unscaled position and must match the initial m_zoom, because on_zoomChanged scales
    // by the difference between the two.
    m_form->slider->setValue(50);
    connect(m_form->up, &QToolButton::clicked, this, &CMapView::on_moveCenterUp);
    connect(m_form->right, &QToolButton::clicked, this, &CMapView::on_moveCenterRight);
    connect(m_form->down, &QToolButton::clicked, this, &CMapView::on_moveCenterDown);
    connect(m_form->left, &QToolButton::clicked, this, &CMapView::on_moveCenterLeft);
    connect(m_form->larger, &QToolButton::clicked, this, &CMapView::on_zoomLarger);
    connect(m_form->smaller, &QToolButton::clicked, this, &CMapView::on_zoomSmaller);
    connect(m_form->slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    connect(m_thumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
}

CMapView::~CMapView() {
    // The scene is detached before the maps are deleted. The maps are also QObject children of the
    // view, but a deleted child leaves its parent's list, so none is deleted twice.
    setScene(nullptr);
    qDeleteAll(m_maps);
}

void CMapView::setMapInfo(TiXmlElement* mapInfo, TiXmlElement* imgInfo) {
    // The old maps go first, since their scenes refer to elements of the previous document.
    clearAll(false);
    m_mapInfo = mapInfo;
    m_imgInfo = imgInfo;
    if (!mapInfo)
        return;
    // The elements are already in the document, so they are not attached again. No map is made
    // current here; a later ShowMap or switchMapScene puts one on screen.
    for (TiXmlElement* child = mapInfo->FirstChildElement("SCENE"); child; child = child->NextSiblingElement())
        setMapScene(child, false, false);
    if (m_currentPicture)
        m_thumbnail->SetPixmap(*m_currentPicture);
}

TiXmlElement* CMapView::FindImage(int id) const {
    return EMapFindChildById(m_imgInfo, id);
}

// Returns 0 on success and also for a null element, and -1 when the element has no id, no picture
// has that id, there is no document to attach to, or the picture cannot be loaded. After -1 the
// element still belongs to the caller.
int CMapView::setMapScene(TiXmlElement* element, bool attach, bool makeCurrent) {
    if (!element)
        return 0;
    bool hasId = false;
    const int id = int(EMapIntAttribute(element, "id", &hasId));
    const TiXmlElement* image = hasId ? FindImage(id) : nullptr;
    if (!image || (attach && !m_mapInfo))
        return -1;
    auto* map = new CMapScene(this, m_editable);
    map->SetSceneId(id);
    m_currentPicture = map->LoadPicture(EMapTextAttribute(image, "image"));
    if (!m_currentPicture) {
        // A map that cannot be shown is dropped at once; its element stays with the caller.
        delete map;
        return -1;
    }
    map->SetSceneElement(element);
    if (makeCurrent) {
        setScene(map);
        m_currentMap = map;
    }
    if (CMapScene* old = m_maps.value(id, nullptr)) {
        // An edited file with two SCENEs of one picture: the later one replaces the earlier map.
        if (m_currentMap == old)
            m_currentMap = nullptr;
        delete old;
    }
    m_maps[id] = map;
    map->SetMapId(id);
    m_centre = QPoint(m_currentPicture->width() / 2, m_currentPicture->height() / 2);
    CenterMap(m_centre);
    // Linking gives the element to the document, so it waits until nothing can fail any more.
    if (attach)
        m_mapInfo->LinkEndChild(element);
    ConnectMap(map);
    return 0;
}

void CMapView::ConnectMap(CMapScene* map) {
    using Map = CMapScene;
    using View = CMapView;
    connect(map, qOverload<qint64>(&Map::itemClicked), this, qOverload<qint64>(&View::itemClicked));
    connect(map, qOverload<void*>(&Map::itemClicked), this, qOverload<void*>(&View::itemClicked));
    connect(map, qOverload<qint64>(&Map::itemDoubleClicked), this, qOverload<qint64>(&View::itemDoubleClicked));
    connect(map, qOverload<void*>(&Map::itemDoubleClicked), this, qOverload<void*>(&View::itemDoubleClicked));
    connect(map, qOverload<qint64>(&Map::itemRClicked), this, qOverload<qint64>(&View::itemRClicked));
    connect(map, qOverload<void*>(&Map::itemRClicked), this, qOverload<void*>(&View::itemClicked));
    connect(map, &Map::updateItems, m_thumbnail, &CThumbnail::updateItems);
    connect(map, &Map::itemChanged, this, &View::mapChanged);
}

// A null point, which includes (0, 0), means the middle of the picture: an 800x600 picture is
// centred at (400, 300).
void CMapView::Show(CMapScene* map, const QPointF& point) {
    setScene(map);
    m_currentMap = map;
    m_currentPicture = map->Picture();
    m_centre = point.isNull() ? QPoint(m_currentPicture->width() / 2, m_currentPicture->height() / 2) : point.toPoint();
    CenterMap(m_centre);
    m_thumbnail->SetPixmap(*m_currentPicture);
    // RebuildPoints uses the ratios that SetPixmap has just computed, so it has to come second;
    // otherwise the dots would be placed by the previous picture's size.
    m_thumbnail->RebuildPoints(map->Items());
}

bool CMapView::switchMapScene(CMapScene* map, QPointF point) {
    if (!map)
        return false;
    Show(map, point);
    return true;
}

bool CMapView::switchMapScene(int id, QPointF point) {
    return switchMapScene(m_maps.value(id, nullptr), point);
}

void CMapView::ShowMap(int id) {
    CMapScene* map = m_maps.value(id, nullptr);
    if (!map || map == m_currentMap)
        return;
    // Purging before Show means the thumbnail's dots are built from the hot spots that remain.
    map->PurgeDeletedDevices();
    Show(map, QPointF());
}

// Takes over a new element that is not yet in the document. If its map already exists, that map is
// shown and the element deleted; otherwise a map is built and the element linked. On false the
// caller keeps it.
bool CMapView::switchMapScene(TiXmlElement* element) {
    if (!element)
        return false;
    const int id = int(EMapIntAttribute(element, "id"));
    if (CMapScene* map = m_maps.value(id, nullptr)) {
        map->PurgeDeletedDevices();
        Show(map, QPointF());
        delete element;
    } else if (setMapScene(element, true, true) != 0) {
        return false;
    }
    // setMapScene does not touch the thumbnail's picture or dots, so a newly built map needs both
    // set here.
    if (m_currentPicture)
        m_thumbnail->SetPixmap(*m_currentPicture);
    if (m_currentMap)
        m_thumbnail->RebuildPoints(m_currentMap->Items());
    return true;
}

// Must run before the map is deleted, as m_currentPicture points to a member of it.
void CMapView::ForgetPictureOf(CMapScene* map) {
    if (m_currentPicture == map->Picture())
        m_currentPicture = nullptr;
    if (m_currentMap == map) {
        m_currentMap = nullptr;
        setScene(nullptr);
    }
}

void CMapView::removeMap(int id) {
    CMapScene* map = m_maps.value(id, nullptr);
    if (!map)
        return;
    // Read before ForgetPictureOf, which clears m_currentMap and would make this comparison fail.
    const bool shown = map == m_currentMap;
    ForgetPictureOf(map);
    if (shown)
        m_thumbnail->SetPixmap(QPixmap());
    map->DeleteSceneElement();
    m_maps.remove(id);
    delete map;
}

// With removeElements the SCENE elements are deleted from the document too; without it only the
// scenes go. Either way m_mapInfo and m_imgInfo are kept.
void CMapView::clearAll(bool removeElements) {
    setScene(nullptr);
    for (CMapScene* map : qAsConst(m_maps)) {
        if (removeElements)
            map->DeleteSceneElement();
        delete map;
    }
    m_maps.clear();
    m_currentPicture = nullptr;
    m_currentMap = nullptr;
    m_thumbnail->SetPixmap(QPixmap());
}

void CMapView::PurgeCurrentMap() {
    if (m_currentMap)
        m_currentMap->PurgeDeletedDevices();
}

bool CMapView::AddHotSpot(TiXmlElement* element, int x, int y) {
    bool hasId = false;
    const qint64 id = EMapIntAttribute(element, "id", &hasId);
    if (!m_currentMap || !hasId)
        return false;
    // A link back to the current map from the map it would link to.
    CMapScene* target = id >= INT32_MIN && id <= INT32_MAX ? m_maps.value(int(id), nullptr) : nullptr;
    // Refuses a link back: if map 3 already links to map 5, dropping picture 3 while map 5 is
    // shown finds the key of 5 among the items of map 3 and returns false.
    if (target && target->Items().contains(EMapItemKey(m_currentMap->SceneId(), 0, 0)))
        return false;
    const bool added = m_currentMap->AddElement(element, x, y);
    if (added)
        emit mapChanged();
    return added;
}

void CMapView::CenterMap(const QPoint& point) {
    centerOn(point);
    m_thumbnail->translate(point.x(), point.y());
}

void CMapView::CenterMap(double x, double y) {
    centerOn(x, y);
    m_thumbnail->translate(int(x), int(y));
}

void CMapView::MoveCentre(int dx, int dy) {
    m_centre += QPoint(dx, dy);
    CenterMap(m_centre);
}

// The right arrow moves the centre left and the left arrow right: the picture follows the arrow.
void CMapView::on_moveCenterUp() {
    MoveCentre(0, -kPanStep);
}
void CMapView::on_moveCenterRight() {
    MoveCentre(-kPanStep, 0);
}
void CMapView::on_moveCenterDown() {
    MoveCentre(0, kPanStep);
}
void CMapView::on_moveCenterLeft() {
    MoveCentre(kPanStep, 0);
}

void CMapView::translateto(QPoint point) {
    m_centre = point;
    CenterMap(m_centre);
}

void CMapView::on_zoomLarger() {
    // setValue keeps the value within 1 to 100 and signals only a real change, so at the end of
    // the range nothing happens.
    m_form->slider->setValue(int(m_zoom + 1));
}
void CMapView::on_zoomSmaller() {
    m_form->slider->setValue(int(m_zoom - 1));
}

void CMapView::on_zoomChanged(int value) {
    if (value == m_zoom || value < 1 || value > 100 || !m_currentPicture)
        return;
    // scale() multiplies the current transform, so only the difference counts here: going from 50
    // to 52 scales by 1.265625.
    const double s = ZoomScale(value - m_zoom);
    scale(s, s);
    m_zoom = value;
    // The thumbnail wants the total instead: the picture's width on screen divided by the view's
    // width. A 1600 pixel wide picture at zoom 50 in an 800 pixel wide view gives 2, so half of
    // its width is visible.
    m_thumbnail->scaled(ZoomScale(m_zoom - 50) * m_currentPicture->width() / width());
    m_thumbnail->translate(m_centre);
    emit zoomChanged(int(m_zoom));
}

void CMapView::wheelEvent(QWheelEvent* event) {
    const double delta = event->angleDelta().y();
    // angleDelta is in eighths of a degree and a usual wheel notch is 15 degrees: 120 / 8 / 15 is
    // 1, so a notch away from the user lowers the zoom from 50 to 49.
    m_form->slider->setValue(int(m_zoom + (-delta / 8) / 15));
    event->accept();
}

void CMapView::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->pos();
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    // QGraphicsView has already scrolled the picture during the hand drag, so only the stored
    // centre and the thumbnail's frame are updated, without another centerOn.
    m_centre += m_pressPos - event->pos();
    m_thumbnail->translate(m_centre);
}

void CMapView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    const QSize size = this->size();
    // The frame takes the view's proportions, 200x150 for an 800x600 view. This comes before
    // scaled, which derives the visible rectangle from the frame height.
    m_thumbnail->SetAspect(double(size.height()) / size.width());
    m_thumbnail->PlaceInCorner();
    CenterMap(m_centre);
    if (m_currentPicture && !m_currentPicture->isNull()) {
        m_thumbnail->scaled(ZoomScale(m_zoom - 50) * m_currentPicture->width() / size.width());
        // Repeated after scaled, because the offset depends on the size of the rectangle that
        // scaled has just changed.
        m_thumbnail->translate(m_centre);
    }
}

void CMapView::dropEvent(QDropEvent* event) {
    if (DropPayload(event->mimeData(), event->pos(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CMapView::DropPayload(const QMimeData* data, const QPoint& viewPos, const QObject* source) {
    // Only drags that started in this program carry records this view may read.
    if (!data || !source)
        return false;
    // mapToScene undoes scrolling and zoom, so the hot spot lands on the picture pixel under the
    // cursor.
    const QPoint point = mapToScene(viewPos).toPoint();
    if (data->hasFormat(QLatin1String(kDeviceRowsFormat)))
        return DropDeviceRows(data, point, source);
    if (data->hasFormat(QStringLiteral("mydata")))
        return DropPicture(data, point, source);
    return false;
}

// Reads the row, column and role map that Qt's item views write for each dragged item. Several
// rows dropped together all get the same point. The result is true even if no hot spot was added,
// because the payload was of the right kind.
bool CMapView::DropDeviceRows(const QMimeData* data, const QPoint& point, const QObject* source) {
    auto* list = qobject_cast<const QAbstractItemView*>(source);
    const QAbstractItemModel* model = list ? list->model() : nullptr;
    if (!model)
        return false;
    QByteArray encoded = data->data(QLatin1String(kDeviceRowsFormat));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok)
            break;
        const qint64 value = roles.value(kTreeNodeRole).toLongLong();
        // A record is read only when the dragging list really holds it.
        if (value == 0 || !ModelHoldsNode(model, QModelIndex(), value))
            break;
        // The role value is a node's address sent as a number, so the node may be read only after
        // the check above has found the same value in the source model.
        const Tree_Item_Node* node = TreeNodeFromData(roles.value(kTreeNodeRole));
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(node->id);
        if (!device)
            continue;
        auto* element = new TiXmlElement("IDEV");
        element->SetAttribute("id", QByteArray::number(uint(device->ID)).constData());
        element->SetAttribute("channel", QByteArray::number(uint(node->channel)).constData());
        const uint channelType = node->kind == Tree_Item_Node::Device ? 1u : uint(node->channelFlag);
        element->SetAttribute("channelType", QByteArray::number(channelType).constData());
        // On success the document owns the element; on refusal, for instance when the device
        // channel is already on the map, it is still ours to delete.
        if (!AddHotSpot(element, point))
            delete element;
        DataCenter::ReleaseDevice(device);
    }
    return true;
}

bool CMapView::DropPicture(const QMimeData* data, const QPoint& point, const QObject* source) {
    auto* payload = qobject_cast<const MyMimeData*>(data);
    if (!payload || !m_pictureList || source != m_pictureList)
        return false;
    // The address is only compared with the entries of the list, never followed, so one that has
    // since been removed simply matches nothing.
    const intptr_t dragged = payload->GetItem();
    for (int row = 0; row < m_pictureList->count(); ++row) {
        QListWidgetItem* entry = m_pictureList->item(row);
        if (reinterpret_cast<intptr_t>(entry) == dragged) {
            // The entry keeps its IMG element whatever the result, because AddElement copies a
            // picture entry; there is nothing to delete on refusal.
            AddHotSpot(static_cast<CMyListWidgetItem*>(entry)->m_element, point);
            return true;
        }
    }
    return false;
}

void CMapView::on_emapAlarm(ulong device, int channel, int channelType, int state) {
    // A channel type of -1 stands for the whole device and stops its hot spots on every map.
    if (channelType == -1) {
        AllAlarmMiss(device);
        return;
    }
    const qint64 key = EMapItemKey(qint64(device), channelType, channel);
    // The shown map is preferred; otherwise the first one in id order that holds the key is used.
    // Only that one hot spot reacts, even if others have the same key.
    CMapScene* holder = m_currentMap && m_currentMap->Items().contains(key) ? m_currentMap : nullptr;
    for (auto it = m_maps.cbegin(); !holder && it != m_maps.cend(); ++it) {
        if (it.value()->Items().contains(key))
            holder = it.value();
    }
    if (!holder)
        return;
    auto* spot = static_cast<CMapLabelItem*>(holder->Items().value(key));
    const QString now = QTime::currentTime().toString(QStringLiteral("mm:ss"));
    // State 1 starts the alarm and any other value ends it.
    if (state == 1) {
        // The view jumps to another map only if the shown one has no alarm of its own: with one
        // ongoing here, the other hot spot starts and is counted, but the view stays.
        if (holder != m_currentMap && (!m_currentMap || m_currentMap->OngoingAlarms() <= 0))
            switchMapScene(holder, spot->pos());
        spot->start();
        qDebug() << now << "Alarm accept";
        holder->SetOngoingAlarms(holder->OngoingAlarms() + 1);
    } else {
        spot->stop();
        qDebug() << now << "Alarm miss";
        // Held at 0, so an end without a matching start cannot make the count negative.
        holder->SetOngoingAlarms(std::max(0, holder->OngoingAlarms() - 1));
    }
}

void CMapView::AllAlarmMiss(ulong device) {
    for (CMapScene* map : qAsConst(m_maps)) {
        for (auto it = map->Items().cbegin(); it != map->Items().cend(); ++it) {
            if (EMapKeyOwner(it.key()) == qint64(device))
                static_cast<CMapLabelItem*>(it.value())->stop();
        }
    }
}
