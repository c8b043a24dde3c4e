/*
 * Wraps a QSlider between two step buttons and turns operator input into one valueChanged signal.
 * Drags arrive through sliderMoved, groove clicks through actionTriggered, and button clicks
 * through slots that call Step. The slider's own valueChanged stays unconnected, which keeps
 * setValue and SetRange silent. SetupForm has to run first in the constructor, since the skin and
 * the connections need its child widgets.
 */
#include "CMySlider.h"

#include "RuntimeState.h"

#include <QAbstractSlider>
#include <QDebug>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

namespace {

// Gives a button the tool-button style of a skin group, and its size when the group has one.
void ApplyButtonSkin(QToolButton* button, const char* group) {
    int width = 0;
    int height = 0;
    button->setStyleSheet(RuntimeState::GetInstance()->GetToolButtonStyle(QLatin1String(group), &width, &height, false,
                                                                          false, QStringLiteral("PicSetting.Conf")));
    // Unless both sizes come back positive, the button keeps the fixed 16 by 16 from
    // NewFormButton.
    if (width > 0 && height > 0)
        button->setFixedSize(width, height);
}

QToolButton* NewFormButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(16, 16);
    button->setMaximumSize(16, 16);
    button->setText(QString());
    button->setStyleSheet(QString());
    return button;
}

} // namespace

CMySlider::CMySlider(QWidget* parent) : QWidget(parent) {
    SetupForm();
    ApplyButtonSkin(m_btnPlus, "MYSLIDER_operation_ADD");
    ApplyButtonSkin(m_btnSub, "MYSLIDER_operation_DEL");
    connect(m_hSlider, &QSlider::sliderMoved, this, &CMySlider::valueChanged);
    connect(m_hSlider, &QSlider::actionTriggered, this, &CMySlider::slot_actionTriggered);
}

void CMySlider::SetupForm() {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CMySlider"));
    resize(400, 21);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_btnSub = NewFormButton(this, "m_btnSub");
    horizontalLayout->addWidget(m_btnSub);
    m_hSlider = new QSlider(this);
    m_hSlider->setObjectName(QStringLiteral("m_hSlider"));
    m_hSlider->setFocusPolicy(Qt::NoFocus);
    // Without tracking, value() keeps the old value during a drag and changes on release, while
    // sliderMoved already reports each position.
    m_hSlider->setTracking(false);
    m_hSlider->setOrientation(Qt::Horizontal);
    horizontalLayout->addWidget(m_hSlider);
    m_btnPlus = NewFormButton(this, "m_btnPlus");
    horizontalLayout->addWidget(m_btnPlus);
    setWindowTitle(QStringLiteral("Form"));
    // Slots are matched to children by object name, so the buttons must already exist and be named
    // m_btnPlus and m_btnSub.
    QMetaObject::connectSlotsByName(this);
}

int CMySlider::Value() const {
    return m_hSlider->value();
}

void CMySlider::SetRange(int minimum, int maximum) {
    m_hSlider->setRange(minimum, maximum);
}

void CMySlider::SetButtonsVisible(bool visible) {
    m_btnSub->setVisible(visible);
    m_btnPlus->setVisible(visible);
}

void CMySlider::setValue(int value) {
    m_hSlider->setValue(value);
}

void CMySlider::slot_actionTriggered(int action) {
    // actionTriggered is emitted after the slider position has moved but before value() follows,
    // so the position is the new value.
    const int position = m_hSlider->sliderPosition();
    qDebug() << "CMySlider::slot_actionTriggered" << action << position;
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        emit valueChanged(position);
}

void CMySlider::Step(int step) {
    // Adding in 64 bits keeps a value near the int limits from overflowing before it is clamped.
    // With a range of 0 to 100 and the slider at 100, a step of 1 gives 101, which is cut to 100,
    // and 100 is reported again.
    const qint64 target = qint64(m_hSlider->value()) + step;
    m_hSlider->setValue(int(qBound<qint64>(m_hSlider->minimum(), target, m_hSlider->maximum())));
    emit valueChanged(m_hSlider->value());
}

void CMySlider::on_m_btnPlus_clicked() {
    Step(1);
}

void CMySlider::on_m_btnSub_clicked() {
    Step(-1);
}
