/*
 * Gives a link hot spot its own label and icon and inherits all other behaviour from the device
 * hot spot.
 */
#include "CMapImageItem.h"

#include "CInitLanguage.h"
#include "EMapXml.h"

#include <QPainter>
#include <QPixmap>

CMapImageItem::CMapImageItem(TiXmlElement* element, bool editable, QGraphicsItem* parent)
    : CMapLabelItem(element, editable, parent) {
    m_label = QStringLiteral("%1:%2").arg(CInitLanguage::GetInstance()->GetText(QStringLiteral("Map")),
                                          EMapTextAttribute(element, "name"));
    // Replaces the kind the base constructor read from the element.
    m_kind = Link;
    prepareGeometryChange();
}

void CMapImageItem::PaintIcon(QPainter* painter) {
    painter->drawPixmap(IconPos(), QPixmap(QStringLiteral(":/images/map_scene.png")));
}
