#pragma once

#include <QPixmap>
#include <QStringList>
#include <QToolButton>

// A button painted entirely from skin pictures, one per state:
//   0 normal, 1 hovered, 2 pressed, 3 disabled, 4 to 7 the same four while checked.
// A button that is checkable when its pictures are set holds eight pictures, any other four.
// RuntimeState::ApplyPictureButtonSkin fills it from a skin group.
class CPictureButton : public QToolButton {
    Q_OBJECT
public:
    enum State { Normal, Hover, Pressed, Disabled, CheckNormal, CheckHover, CheckPressed, CheckDisabled };

    explicit CPictureButton(QWidget* parent = nullptr);

    // Stores the pictures and fixes the checkable mode to the button's checkability now.
    void SetImages(const QStringList& images);
    // Text colours of the normal, hover, pressed and disabled states, as style-sheet colour texts.
    void SetFontColors(const QStringList& colors);
    void SetEnabled(bool enable);
    // Shows a state's picture (scaled to the button) and text colour; pages also force one.
    void ShowState(int state);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnToggled(bool checked);
    bool ShowsChecked() const { return m_bCheckMode && isChecked(); }
    // The state of an enabled button from check state, press and hover.
    int EnabledState() const;

    QStringList m_images;
    QStringList m_colors;
    QPixmap m_background; // the picture last shown, unscaled
    bool m_bHasColors = false;
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bCheckMode = false;
};
