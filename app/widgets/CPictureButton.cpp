#include "CPictureButton.h"

#include <QPalette>
#include <QPixmap>

CPictureButton::CPictureButton(QWidget* parent) : QToolButton(parent) {
    connect(this, &QToolButton::toggled, this, &CPictureButton::OnToggled);
}

void CPictureButton::SetImages(const QStringList& images) {
    m_images = images;
    m_bCheckMode = isCheckable();
    ShowState(ShowsChecked() ? CheckNormal : Normal);
}

void CPictureButton::SetFontColors(const QStringList& colors) {
    m_colors = colors;
    m_bHasColors = true;
}

void CPictureButton::SetEnabled(bool enable) {
    if (ShowsChecked())
        ShowState(enable ? CheckNormal : CheckDisabled);
    else
        ShowState(enable ? Normal : Disabled);
    setEnabled(enable);
}

void CPictureButton::ShowState(int state) {
    if (m_images.size() < 4 || state < Normal || state > CheckDisabled)
        return;
    if (m_bHasColors) {
        // Every checked state shows the pressed colour.
        const int colorIndex = state >= CheckNormal ? int(Pressed) : state;
        if (colorIndex < m_colors.size())
            setStyleSheet(QStringLiteral("QToolButton{ border:0px;}QToolButton{color:") + m_colors[colorIndex] +
                          QLatin1Char('}'));
    } else if (styleSheet().isEmpty()) {
        // The picture is the whole face of the button: no frame or bevel of the style over it.
        setStyleSheet(QStringLiteral("QToolButton{ border:0px;}"));
    }
    // A state without a picture (a checked state of a four-picture button) or a picture that does
    // not load leaves the background as it was. A new style sheet resets the palette, so the
    // background is put back every time.
    const QPixmap picture = state < m_images.size() ? QPixmap(m_images[state]) : QPixmap();
    if (!picture.isNull())
        m_background = picture;
    if (!m_background.isNull()) {
        QPalette colors = palette();
        colors.setBrush(backgroundRole(),
                        QBrush(m_background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        setPalette(colors);
        setAutoFillBackground(true);
    }
    update();
}

int CPictureButton::EnabledState() const {
    if (ShowsChecked())
        return m_bPressed ? CheckPressed : m_bHover ? CheckHover : CheckNormal;
    return m_bPressed ? Pressed : m_bHover ? Hover : Normal;
}

void CPictureButton::OnToggled(bool) {
    if (m_bCheckMode)
        ShowState(EnabledState());
}

void CPictureButton::enterEvent(QEvent* event) {
    m_bHover = true;
    if (isEnabled())
        ShowState(ShowsChecked() ? CheckHover : Hover);
    QToolButton::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    if (isEnabled())
        ShowState(EnabledState());
    QToolButton::leaveEvent(event);
}

void CPictureButton::mousePressEvent(QMouseEvent* event) {
    m_bPressed = true;
    QToolButton::mousePressEvent(event);
}

void CPictureButton::mouseReleaseEvent(QMouseEvent* event) {
    m_bPressed = false;
    // Shown for the check state before the release toggles it; the toggle shows the new one.
    if (isEnabled())
        ShowState(EnabledState());
    QToolButton::mouseReleaseEvent(event);
}

void CPictureButton::resizeEvent(QResizeEvent* event) {
    if (isEnabled())
        ShowState(EnabledState());
    else
        ShowState(ShowsChecked() ? CheckDisabled : Disabled);
    QToolButton::resizeEvent(event);
}
