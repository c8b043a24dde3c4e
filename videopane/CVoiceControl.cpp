/*
 * Fills the menu with a single focusless slider that belongs to the menu, so Qt deletes both
 * together.
 */
#include "CVoiceControl.h"

#include <QSlider>
#include <QVBoxLayout>

CVoiceControl::CVoiceControl() : QMenu(nullptr), m_slider(new QSlider(Qt::Vertical, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_slider->setFixedHeight(100);
    m_slider->setRange(1, 10);
    m_slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_slider);
}
