/*
 * Computes the outlines of overlapping buttons and creates them. RingPoints yields an outer and an
 * inner ring; the sector table picks three points from each for a hexagon, and the inner ring
 * alone shapes the centre button. Points are referred to by index, so kPointAngles, kSectors and
 * kCentrePoints have to change together.
 */
#include "CPTZButtons.h"

#include "CPushButton.h"
#include "RuntimeState.h"

#include <QPolygon>
#include <QRegion>

#include <cmath>

namespace {

// The angle of each ring point, in the order the sector table below refers to.
constexpr double kPointAngles[16] = {0,   22.5,  45,  67.5,  90,  157.5, 135, 112.5,
                                     180, 202.5, 225, 247.5, 270, 337.5, 315, 292.5};

// Each sector: three ring points; its hexagon is those outer points then the inner ones reversed.
struct Sector {
    CPushButton* CPTZButtons::*button;
    int points[3];
};
// Each sector spans 45 degrees and shares its border points with its neighbours: up uses 13, 0 and
// 1, which are 337.5, 0 and 22.5 degrees.
constexpr Sector kSectors[] = {
    {&CPTZButtons::m_btnUp, {13, 0, 1}},       {&CPTZButtons::m_btnUpRight, {1, 2, 3}},
    {&CPTZButtons::m_btnUpLeft, {13, 14, 15}}, {&CPTZButtons::m_btnRight, {3, 4, 7}},
    {&CPTZButtons::m_btnDown, {5, 8, 9}},      {&CPTZButtons::m_btnDownLeft, {9, 10, 11}},
    {&CPTZButtons::m_btnDownRight, {7, 6, 5}}, {&CPTZButtons::m_btnLeft, {11, 12, 15}},
};

// The inner ring in angular order: the centre button's 16-sided shape.
constexpr int kCentrePoints[16] = {0, 1, 2, 3, 4, 7, 6, 5, 8, 9, 10, 11, 12, 15, 14, 13};

} // namespace

QVector<QPoint> CPTZButtons::RingPoints(int centre, int radius) {
    QVector<QPoint> points;
    for (double degrees : kPointAngles) {
        const double a = degrees * M_PI / 180.0;
        // Screen y grows downwards, so the cosine is subtracted. With centre and radius 50, 0
        // degrees gives (50, 0) and 90 degrees gives (100, 50).
        points << QPoint(centre + int(std::lround(radius * std::sin(a))),
                         centre - int(std::lround(radius * std::cos(a))));
    }
    return points;
}

CPTZButtons::CPTZButtons(QWidget* parent) : QWidget(parent) {
    const RuntimeState* skin = RuntimeState::GetInstance();
    QString normal, hover, checked, disable;
    skin->GetButtonImages(QStringLiteral("PTZ_DIRECTION"), normal, hover, checked, disable,
                          QStringLiteral("PicSetting.Conf"));
    setStyleSheet(
        QStringLiteral("QToolButton{background-image:url(%1);} QToolButton:hover{background-image:url(%2);}")
            .arg(normal, hover) +
        QStringLiteral("\t\tQToolButton:pressed,QToolButton:checked{background-image:url(%1);}").arg(checked));
    // The size must be set before the first NewButton call, which copies it to the button.
    setFixedSize(skin->m_ptzPad[0], skin->m_ptzPad[1]);

    const int outer = skin->m_ptzPad[2];
    // The outer radius is also the centre coordinate, so the ring touches the pad's top and left
    // edges.
    const QVector<QPoint> outerRing = RingPoints(outer, outer);
    const QVector<QPoint> innerRing = RingPoints(outer, skin->m_ptzPad[3]);
    for (const Sector& sector : kSectors) {
        QVector<QPoint> hexagon;
        for (int p : sector.points)
            hexagon << outerRing[p];
        // Walking the inner points backwards keeps the outline from crossing itself: up runs 13,
        // 0, 1 outside, then 1, 0, 13 inside.
        for (int i = 2; i >= 0; --i)
            hexagon << innerRing[sector.points[i]];
        this->*sector.button = NewButton(hexagon);
    }
    QVector<QPoint> circle;
    for (int p : kCentrePoints)
        circle << innerRing[p];
    m_btnCenter = NewButton(circle);
    m_btnCenter->setCheckable(true);
    m_btnCenter->SetToggleMode(true);
}

CPushButton* CPTZButtons::NewButton(const QVector<QPoint>& shape) {
    auto* button = new CPushButton(this);
    button->setFixedSize(size());
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
    // The mask also limits mouse input, so each of the stacked full-size buttons receives clicks
    // only within its own shape.
    button->setMask(QRegion(QPolygon(shape)));
    return button;
}
