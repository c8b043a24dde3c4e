/*
 * Builds the map view's control panel on a form the caller supplies, at fixed pixel positions. The
 * widgets are children of that form, so Qt deletes them with it, and the pointers kept in the
 * members are valid only while the form lives. No signal is connected here; the caller does that
 * after setupUi.
 */
#include "ContralPanel.h"

#include <QIcon>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

namespace {
// NoFocus keeps a click on the button from taking the keyboard focus away from the widget that has
// it.
QToolButton* MakeButton(QWidget* form, const char* name, const QRect& geometry, const char* icon) {
    auto* button = new QToolButton(form);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(QLatin1String(icon)));
    return button;
}
} // namespace

void ContralPanel::setupUi(QWidget* form) {
    form->setObjectName(QStringLiteral("ContralPanel"));
    form->resize(56, 218);
    form->setWindowTitle(QStringLiteral("Form"));
    form->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                                       "QToolButton:pressed{border-style:inset;}"));
    up = MakeButton(form, "up", QRect(20, 0, 16, 16), ":/images/up.png");
    down = MakeButton(form, "down", QRect(20, 40, 16, 16), ":/images/down.png");
    left = MakeButton(form, "left", QRect(10, 20, 16, 16), ":/images/left.png");
    right = MakeButton(form, "right", QRect(30, 20, 16, 16), ":/images/right.png");
    slider = new QSlider(Qt::Vertical, form);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setGeometry(18, 72, 21, 131);
    slider->setRange(1, 100);
    slider->setValue(50);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical{width:10px;border-image:url(:/images/groove.png);margin:3px;}"
        "QSlider::handle:vertical{border-image:url(:/images/block.png);width:20px;height:9px;margin:0px -3px;}"));
    // The slider covers y 72 to 202, so both buttons overlap its ends by three pixels and, being
    // made later, lie above it.
    smaller = MakeButton(form, "smaller", QRect(20, 200, 16, 16), ":/images/smaller.png");
    larger = MakeButton(form, "larger", QRect(20, 59, 16, 16), ":/images/larger.png");
}
