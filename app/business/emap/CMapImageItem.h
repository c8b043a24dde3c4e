#pragma once

#include "CMapLabelItem.h"

// A link hot spot: another map, shown with the map icon and "Map:<name>".
class CMapImageItem : public CMapLabelItem {
    Q_OBJECT
public:
    CMapImageItem(TiXmlElement* element, bool editable, QGraphicsItem* parent = nullptr);

    void PaintIcon(QPainter* painter) override;
};
