#pragma once

#include <QString>
#include <QWidget>

class CEladticTitle;
class CPictureButton;
class QFrame;
class QLabel;
class QSpinBox;

// Makes the widgets both PTZ set-up dialogs are built of, each named after its member: skinned
// picture buttons and labels with translated texts, bold headings, lines and spin boxes.
class PtzFormBuilder {
public:
    explicit PtzFormBuilder(QWidget* parent) : m_parent(parent) {}

    CPictureButton* Button(const char* name, const char* textKey) const;
    QLabel* Label(const char* name, const char* textKey) const;
    QLabel* Heading(const char* name, const char* textKey) const;
    // A section title of the dialog: bold text dark enough to read on the dialog's light background.
    CEladticTitle* Title(const char* name, const char* textKey) const;
    QFrame* Line() const;
    QSpinBox* Spin(const char* name, int minimum, int maximum, int value) const;

    // The translated text of a key.
    static QString Text(const char* textKey);
    // The widget, named.
    template <class W> static W* Named(W* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

private:
    QWidget* m_parent;
};
