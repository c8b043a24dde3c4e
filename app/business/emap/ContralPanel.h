#pragma once

class QSlider;
class QToolButton;
class QWidget;

// The map view's control panel form: four arrows, the zoom slider and its plus and minus buttons.
class ContralPanel {
public:
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    QToolButton* left = nullptr;
    QToolButton* right = nullptr;
    QSlider* slider = nullptr;
    QToolButton* smaller = nullptr;
    QToolButton* larger = nullptr;

    void setupUi(QWidget* form);
};
