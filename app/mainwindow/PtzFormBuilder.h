#pragma once

class CPictureButton;
class QFrame;
class QLabel;
class QSpinBox;
class QWidget;

// Makes the widgets both PTZ set-up dialogs are built of, each named after its member: skinned
// picture buttons and labels with translated texts, bold headings, lines and spin boxes.
class PtzFormBuilder {
public:
    explicit PtzFormBuilder(QWidget* parent) : m_parent(parent) {}

    CPictureButton* Button(const char* name, const char* textKey) const;
    QLabel* Label(const char* name, const char* textKey) const;
    QLabel* Heading(const char* name, const char* textKey) const;
    QFrame* Line() const;
    QSpinBox* Spin(const char* name, int minimum, int maximum, int value) const;

private:
    QWidget* m_parent;
};
