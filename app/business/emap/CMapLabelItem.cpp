/*
 * Draws a hot spot that keeps its size when the map is zoomed, and turns mouse input into signals.
 * A left press records the starting point, moves shift the item from there, and the release writes
 * the position into the XML element. The signals reach the map only after ConnectToScene(), which
 * needs the item to be in its scene already. The element is borrowed: the destructor leaves it
 * alone, and only RemoveElement() deletes it.
 */
#include "CMapLabelItem.h"

#include "CInitLanguage.h"
#include "CMapScene.h"
#include "DataCenter.h"
#include "EMapResources.h"
#include "EMapXml.h"
#include "RuntimeState.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>

#include <tinyxml.h>

#include <cmath>
#include <cstring>

namespace {
constexpr int kBlinkMs = 400;

QString DeviceNameOrId(qint64 id) {
    DataCenter* store = DataCenter::GetInstance();
    // The range is checked before narrowing to int, since a larger id could otherwise turn into
    // that of another device.
    DEVICE_INFO* device = (id > 0 && id <= INT32_MAX) ? store->GetDevice(int(id)) : nullptr;
    if (!device)
        return QString::number(id);
    // The fields are fixed-size arrays, so the length is bounded by their size in case no
    // terminating zero is present.
    QString name = QString::fromUtf8(device->DevName, int(strnlen(device->DevName, sizeof device->DevName)));
    if (name.isEmpty())
        name = QString::fromUtf8(device->Adress, int(strnlen(device->Adress, sizeof device->Adress)));
    // The record is released only after the name was copied into the QString.
    DataCenter::ReleaseDevice(device);
    return name;
}
} // namespace

CMapLabelItem::CMapLabelItem(TiXmlElement* element, bool editable, QGraphicsItem* parent)
    : QGraphicsWidget(parent), m_element(element), m_label(QStringLiteral("new item")), m_editable(editable) {
    InitEMapResources();
    // boundingRect() measures the label through these metrics, so they must exist before anything
    // asks for the geometry.
    m_metrics = std::make_unique<QFontMetrics>(font());
    setAcceptHoverEvents(true);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setFlags(QGraphicsItem::ItemIgnoresTransformations);
    // Called from a constructor, this runs this class's version even when a derived object is
    // being built.
    UpdateLabel();
}

CMapLabelItem::~CMapLabelItem() = default;

void CMapLabelItem::UpdateLabel() {
    bool hasChannel = false;
    const qint64 channel = EMapIntAttribute(m_element, "channel", &hasChannel);
    // Channels are stored from zero and shown from one: channel 3 of device "Gate" reads "Gate:4"
    // for video. Without the attribute the number shown is 0.
    const qint64 number = hasChannel ? channel + 1 : 0;
    const QString device = DeviceNameOrId(EMapIntAttribute(m_element, "id"));
    m_kind = int(EMapIntAttribute(m_element, "channelType"));
    if (m_kind != AlarmInput)
        m_label = QStringLiteral("%1:%2").arg(device).arg(number);
    else
        m_label = QStringLiteral("%1:%2%3")
                      .arg(device, CInitLanguage::GetInstance()->GetText(QStringLiteral("Emap.Alarm Channel")))
                      .arg(number);
    prepareGeometryChange();
}

int CMapLabelItem::LabelWidth() const {
    return m_metrics->horizontalAdvance(m_label);
}

QRectF CMapLabelItem::TextRect() const {
    return QRectF(12, -20, LabelWidth(), 21);
}

QRectF CMapLabelItem::CloseRect() const {
    // With a label 60 wide the box spans x 70 to 86, inside bounds that run from -10 to 90. When
    // not editable the rectangle is empty and contains no point, so a press can never hit it.
    return m_editable ? QRectF(LabelWidth() + 10, -18, 16, 16) : QRectF(0, 0, 0, 0);
}

void CMapLabelItem::PaintIcon(QPainter* painter) {
    painter->drawPixmap(IconPos(), QPixmap(m_kind != AlarmInput ? QStringLiteral(":/images/map_camera.png")
                                                                : QStringLiteral(":/images/map_Alarm.png")));
}

QRectF CMapLabelItem::boundingRect() const {
    return QRectF(-10, -21, LabelWidth() + 40, 26);
}

QPainterPath CMapLabelItem::shape() const {
    QPainterPath path;
    // Mouse hits are tested against this ellipse, so the corners of the bounding rectangle do not
    // react.
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    const bool pressed = option->state & QStyle::State_Sunken;
    const bool hovered = option->state & QStyle::State_MouseOver;
    painter->save();
    if (pressed)
        painter->translate(2, 2);
    else if (hovered)
        painter->translate(-2, -2);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    painter->setOpacity(0.6);
    painter->drawRoundedRect(boundingRect().adjusted(1, 1, -4, -4), 3, 3);
    painter->setOpacity(1);
    PaintIcon(painter);
    painter->setPen(QColor(Qt::GlobalColor(m_textColor)));
    painter->drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_editable && hovered) {
        const QString close =
            RuntimeState::GetInstance()->GetIconPath(QStringLiteral("close_white"), QStringLiteral("MainWnd"));
        painter->drawPixmap(CloseRect().topLeft(), QPixmap(close));
    }
    painter->restore();
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsWidget::hoverLeaveEvent(event);
    // Asks for a repaint without the hover offset and the close box.
    update();
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Accepting the press makes this item the mouse grabber, so the moves and the release that
    // follow arrive here.
    event->accept();
    if (event->button() == Qt::LeftButton) {
        // Tested before the drag state is set, so pressing the close box neither starts a drag nor
        // reports a click.
        if (CloseRect().contains(event->pos())) {
            emit itemRmoved(m_key);
            return;
        }
        m_dragging = m_editable;
        m_pressPos = pos();
        m_pressScenePos = event->scenePos();
        emit Clicked();
        emit Clicked(m_key);
        emit Clicked(static_cast<void*>(this));
    } else if (event->button() == Qt::RightButton) {
        emit RClicked();
        emit RClicked(m_key);
        emit RClicked(static_cast<void*>(this));
    }
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (m_dragging && m_editable)
        setPos(m_pressPos + (event->scenePos() - m_pressScenePos));
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    m_dragging = false;
    // The element is null after RemoveElement(), and then there is nothing to write to.
    if (m_editable && event->button() == Qt::LeftButton && m_element) {
        // Rounded rather than cut off: 99.6 is stored as 100.
        m_element->SetAttribute("posx", int(std::lround(pos().x())));
        m_element->SetAttribute("posy", int(std::lround(pos().y())));
        emit itemMoved();
    }
    update();
}

void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
        emit DoubleClicked(m_key);
        emit DoubleClicked(static_cast<void*>(this));
    }
    update();
}

void CMapLabelItem::start(int) {
    start();
}

void CMapLabelItem::start() {
    // Zero means no timer is running. Starting again while blinking keeps the present timer, so no
    // second one is left without an owner.
    if (m_blinkTimer == 0)
        m_blinkTimer = startTimer(kBlinkMs);
}

void CMapLabelItem::stop(int) {
    stop();
}

void CMapLabelItem::stop() {
    if (m_blinkTimer != 0) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    // Blinking may end on yellow or green, so the resting colour is restored here.
    m_textColor = Qt::white;
    update();
}

void CMapLabelItem::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_blinkTimer) {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // The first tick turns white into yellow; after that yellow and green alternate.
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}

void CMapLabelItem::ConnectToScene() {
    // Without a CMapScene nothing is marked as connected, so a later call can still succeed. Once
    // connected, further calls return, as a second set of connections would deliver each signal
    // twice.
    auto* map = qobject_cast<CMapScene*>(scene());
    if (!map || m_connected)
        return;
    m_connected = true;
    using Item = CMapLabelItem;
    using Map = CMapScene;
    connect(this, qOverload<>(&Item::Clicked), map, qOverload<>(&Map::itemClicked));
    connect(this, qOverload<qint64>(&Item::Clicked), map, qOverload<qint64>(&Map::itemClicked));
    connect(this, qOverload<void*>(&Item::Clicked), map, qOverload<void*>(&Map::itemClicked));
    connect(this, qOverload<>(&Item::DoubleClicked), map, qOverload<>(&Map::itemDoubleClicked));
    connect(this, qOverload<qint64>(&Item::DoubleClicked), map, qOverload<qint64>(&Map::itemDoubleClicked));
    connect(this, qOverload<void*>(&Item::DoubleClicked), map, qOverload<void*>(&Map::itemDoubleClicked));
    connect(this, qOverload<>(&Item::RClicked), map, qOverload<>(&Map::itemRClicked));
    connect(this, qOverload<qint64>(&Item::RClicked), map, qOverload<qint64>(&Map::itemRClicked));
    connect(this, qOverload<void*>(&Item::RClicked), map, qOverload<void*>(&Map::itemClicked));
    // Queued: the close box is pressed inside this item's own event handler, which must not delete it.
    connect(this, &Item::itemRmoved, map, qOverload<qint64>(&Map::removeItem), Qt::QueuedConnection);
    connect(this, &Item::itemMoved, map, &Map::itemChanged);
}

void CMapLabelItem::RemoveElement() {
    EMapDeleteElement(m_element);
    // Cleared so that a later mouse release does not write into the deleted element.
    m_element = nullptr;
}
