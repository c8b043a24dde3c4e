#pragma once

#include "CommandMessage.h"

#include <QFrame>

class CMySlider;
class CPTZButtons;
class CPtzFuncSetWidgetEx;
class CPtzFunctionSetWidget;
class CPushButton;
class QComboBox;
class QLabel;
class QToolButton;
struct PtzPoint;

// The PTZ section of the live page's monitor panel. It steers the camera of the active live pane:
// every press and release of its buttons becomes one PTZ request for that pane's device and
// channel; its toggles follow the channel's stored run state; it shows the preset names it knows
// and opens one of the two PTZ set-up dialogs, which it owns and to which it hands the set-up
// answers.
class PTZContralWidget : public QFrame {
    Q_OBJECT
public:
    explicit PTZContralWidget(QWidget* parent = nullptr);
    ~PTZContralWidget() override;

    // GUI thread: brings the panel in line with a live pane (activated, or its play state changed).
    void SetActiveWnd(int wnd);
    // Poll thread: an answer to a request 252-261 with the kept request as it was posted. 0.
    int OnPtzResponse(const CommandMessage& request, const CommandMessage& answer);

    CPtzFunctionSetWidget* FunctionSetDialog() const { return m_setupTable; }
    CPtzFuncSetWidgetEx* FunctionSetDialogEx() const { return m_setupEx; }

signals:
    // Preset-list texts, carried to the GUI thread: one item's text, or every item back to its
    // number.
    void sig_SetPresetText(int index, const QString& text);
    void sig_ResetPresetTexts();

public slots:
    void slot_btnClicked(int command, int state);
    void slot_btnConfig();
    void slot_SpeedValueChange(int value);
    void slot_PointValueChange(int index);
    void slot_CruiseValueChange(int index);

private slots:
    void slot_ApplyPresetText(int index, const QString& text);
    void slot_ApplyResetPresetTexts();
    // Typed text in the preset list selects the preset it names, or is taken back.
    void slot_PresetTextEntered();
    // GUI thread: the message line tells that the device refused a command of the active pane.
    void ShowRefusal(int deviceId, int channel);

private:
    void SetupForm();
    void InitCommands();
    void SetControlsEnabled(bool enable, int fac);
    // Lays the message line over the lower part of the pad.
    void PlaceMessageLine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshPresetNames(int wnd, bool query);
    void SetPresetItem(const PtzPoint& point);
    // Checks exactly the run toggle the mode names (none for mode 0 or another value).
    void SetRunToggles(int mode, bool queued);
    // The toggle that sent a request-261 command (with its auxiliary output): pattern, light or
    // wiper; null for another command.
    CPushButton* ToggleOf(int command, int output) const;

    CPTZButtons* m_ptzButtons = nullptr;
    QLabel* m_lbZoom = nullptr;
    QLabel* m_lbIris = nullptr;
    QLabel* m_lbFocus = nullptr;
    CPushButton* m_btnZoomAdd = nullptr;
    CPushButton* m_btnZoomSub = nullptr;
    CPushButton* m_btnIrisAdd = nullptr;
    CPushButton* m_btnIrisSub = nullptr;
    CPushButton* m_btnFocusAdd = nullptr;
    CPushButton* m_btnFocusSub = nullptr;
    QLabel* m_lbSpeed = nullptr;
    CMySlider* m_sliderSpeed = nullptr;
    QLabel* m_lbSpeedValue = nullptr;
    QLabel* m_lbPrepoint = nullptr;
    QComboBox* m_cmbPrepoint = nullptr;
    CPushButton* m_btnPrepoint = nullptr;
    QLabel* m_lbLoopPoint = nullptr;
    QComboBox* m_cmbLoopPoint = nullptr;
    CPushButton* m_btnLoopPoint = nullptr;
    QToolButton* m_btnConfig = nullptr;
    QLabel* m_lbScan = nullptr;
    CPushButton* m_btnScan = nullptr;
    QLabel* m_lbPattern = nullptr;
    CPushButton* m_btnPattern = nullptr;
    QLabel* m_lbLight = nullptr;
    CPushButton* m_btnLight = nullptr;
    QLabel* m_lbWiper = nullptr;
    CPushButton* m_btnWiper = nullptr;
    // The panel's message line, over the lower part of the pad: shown while the active pane's device
    // has no pan-tilt-zoom at all, or after the device refused a command of the active pane.
    QLabel* m_lbNotSupported = nullptr;

    CPtzFunctionSetWidget* m_setupTable = nullptr;
    CPtzFuncSetWidgetEx* m_setupEx = nullptr;
};
