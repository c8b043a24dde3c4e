#pragma once

#include <QLatin1String>

// Widgets and layouts of a form made in code carry the object names that skins, style sheets, slots
// bound by name and tests address.
template <class Widget, class Parent> Widget* Named(Parent* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <class Layout, class Parent> Layout* NamedLayout(Parent* parent, const char* name) {
    auto* layout = new Layout(parent);
    layout->setObjectName(QLatin1String(name));
    return layout;
}
