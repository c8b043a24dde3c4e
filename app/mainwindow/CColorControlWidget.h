#pragma once

#include <QWidget>

class CMySlider;
class CToolsWidget;
class QGridLayout;
class QLabel;

// The colour page of the tool tabs: brightness, hue, contrast and saturation (1 to 128, neutral 64)
// of the active live pane's channel. Moving a slider sends all four values to that channel; a
// newly active pane is asked for its values, whose answer comes back through the tool tabs.
class CColorControlWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimum = 1;
    static constexpr int kMaximum = 128;
    static constexpr int kNeutral = 64;

    // The tool tabs are the parent: their colour signal sets the sliders.
    explicit CColorControlWidget(CToolsWidget* parent);

    // A live pane is asked for its colours, an idle one shows the neutral values; nothing happens
    // for a pane without a record.
    void SetActiveWnd(int pane);

public slots:
    void slot_ColorChanged(int brightness);
    void slot_ContrastChanged(int contrast);
    void slot_SaturationChanged(int saturation);
    void slot_HueChanged(int hue);
    // Shows the four values (a colour answer); posts nothing.
    void slot_SetColorPose(int brightness, int contrast, int saturation, int hue);

private:
    // One value's caption, slider and number, connected to its slot.
    void MakeRow(const char* key, const char* name, QLabel** caption, CMySlider** slider, QLabel** value,
                 void (CColorControlWidget::*changed)(int));
    void PlaceRows();
    void Send(int brightness, int contrast, int saturation, int hue);

    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_lbBrightness = nullptr;
    CMySlider* m_sliderBrightness = nullptr;
    QLabel* m_lbBrightnessValue = nullptr;
    QLabel* m_lbHue = nullptr;
    CMySlider* m_sliderHue = nullptr;
    QLabel* m_lbHueValue = nullptr;
    QLabel* m_lbContrast = nullptr;
    CMySlider* m_sliderContrast = nullptr;
    QLabel* m_lbContrastValue = nullptr;
    QLabel* m_lbSaturation = nullptr;
    CMySlider* m_sliderSaturation = nullptr;
    QLabel* m_lbSaturationValue = nullptr;
};
