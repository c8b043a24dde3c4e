/*
 * Steers the camera of the active live pane: button presses become command numbers that go to the
 * live-view handle, while the chosen speed, preset and tour are kept in RuntimeState. SetActiveWnd
 * follows a change of pane: it enables what the device's maker offers, restores the toggles from
 * the stored run state and refreshes the preset names. Answers arrive in OnPtzResponse on another
 * thread than the GUI's, so it changes the panel through signals and a queued call. Pane data is
 * copied out under the play-window lock before use.
 */
#include "PTZContralWidget.h"

#include "CInitLanguage.h"
#include "CMySlider.h"
#include "CPTZButtons.h"
#include "CPlayWndInfo.h"
#include "CPtzFuncSetWidgetEx.h"
#include "CPtzFunctionSetWidget.h"
#include "CPushButton.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// Presets and tours are numbered from 1, so these counts are also the highest valid numbers, and a
// preset's place in its list is its number less one.
constexpr int kPresetCount = 255;
constexpr int kTourCount = 64;
constexpr int kInitialSpeed = 8;
constexpr int kModeLive = 1;
constexpr int kLivePanes = 64;
// The maker whose presets carry names, and the one without tours, scans, patterns or outputs.
constexpr int kNamedPresetMaker = 2;
constexpr int kPresetOnlyMaker = 1;
// The maker's own devices: their command set has tours and scans but no pattern and no outputs.
constexpr int kOwnMaker = 0;
// The adapters that serve no pan-tilt-zoom at all, by their catalogue name.
const char* const kAdaptersWithoutPtz[] = {"gtnet", "Jovision", "ync"};
// Below this width the speed slider has no room for its -/+ buttons.
constexpr int kSliderButtonsWidth = 220;
// The request RefreshPresetNames posts. Its answer is met in OnPtzResponse under a plain 252, so
// the two must change together.
constexpr int kReadPresets = 252;
constexpr int kPtzOther = 261;
// Opacity of a control the device lacks.
constexpr qreal kDisabledOpacity = 0.35;
// Run modes of a channel's stored PTZ run state.
enum { kRunIdle, kRunScan, kRunPattern, kRunTour, kRunAutoPan };

// Tells whether the maker's adapter offers pan, tilt and zoom. A maker the catalogue does not know
// counts as offering it, so its controls stay on.
bool ServesPtz(int fac) {
    SdkInfo info;
    if (DataCenter::GetInstance()->GetSdkInfo(fac, &info) != 0)
        return true;
    // The name sits in a fixed array that may be full and then has no closing zero, so its length
    // is bounded by the array's size.
    const QByteArray name(info.info, int(qstrnlen(info.info, sizeof info.info)));
    for (const char* without : kAdaptersWithoutPtz)
        if (name == without)
            return false;
    return true;
}

QString Text(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key));
}

// Returns the widget with its own type, so that making and naming it fit into one expression.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// What the panel needs of a live pane, read under the play-window lock.
struct PaneView {
    bool exists = false;
    bool live = false;
    int deviceId = 0;
    int channel = 0;
};

// Copies the fields out, so callers work on values after the lock is gone. A number outside 0 to
// 63 or a missing record leaves exists false; a pane that exists but is in another mode than live
// has exists true and live false.
PaneView ReadPane(int wnd) {
    PaneView view;
    if (wnd < 0 || wnd >= kLivePanes)
        return view;
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* record = state->GetPreviewWndInfo(wnd);
    if (!record)
        return view;
    view.exists = true;
    view.live = record->m_nMode == kModeLive;
    view.deviceId = record->m_nDevID;
    view.channel = record->m_nChannel;
    return view;
}

// The number of the first live pane that shows the channel; -1 when none does.
int LivePaneOf(int deviceId, int channel) {
    RuntimeState* state = RuntimeState::GetInstance();
    // The lock covers both the search and the loop, so the record found is still the one compared.
    // The search yields a record and not its number, hence the comparison of pointers.
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* record = state->FindLivePreviewWnd(deviceId, channel);
    for (int wnd = 0; record && wnd < kLivePanes; ++wnd) {
        if (state->GetPreviewWndInfo(wnd) == record)
            return wnd;
    }
    return -1;
}

// Answers to these commands make OnPtzResponse set the four run toggles from the stored run state.
// InitCommands gives 14 to the tour button, 40 to the centre button, 44 to scan and 48 to pattern;
// the light's 16 and the wiper's 15 are not run commands.
bool IsRunCommand(int command) {
    switch (command) {
    case 14:
    case 40:
    case 41:
    case 44:
    case 45:
    case 48:
    case 49:
        return true;
    default:
        return false;
    }
}
} // namespace

PTZContralWidget::PTZContralWidget(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PTZContralWidget"));
    // SetupForm makes the widgets InitCommands fills. Both come before the connects below, so the
    // start values reach no slot and InitCommands has to store them itself.
    SetupForm();
    InitCommands();
    m_setupTable = new CPtzFunctionSetWidget(this);
    m_setupEx = new CPtzFuncSetWidgetEx(this);
    // Buttons of the two setup forms go through the same slot as the panel's own, so the preset
    // check there holds for them too.
    connect(m_setupTable, &CPtzFunctionSetWidget::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);
    connect(m_setupEx, &CPtzFuncSetWidgetEx::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);

    // Each button sends the command number InitCommands gave it, so one slot serves them all. A
    // new button needs an entry in both places.
    for (CPushButton* button : {m_ptzButtons->m_btnUp,
                                m_ptzButtons->m_btnDown,
                                m_ptzButtons->m_btnLeft,
                                m_ptzButtons->m_btnRight,
                                m_ptzButtons->m_btnUpLeft,
                                m_ptzButtons->m_btnUpRight,
                                m_ptzButtons->m_btnDownLeft,
                                m_ptzButtons->m_btnDownRight,
                                m_ptzButtons->m_btnCenter,
                                m_btnZoomAdd,
                                m_btnZoomSub,
                                m_btnFocusAdd,
                                m_btnFocusSub,
                                m_btnIrisAdd,
                                m_btnIrisSub,
                                m_btnPrepoint,
                                m_btnLoopPoint,
                                m_btnScan,
                                m_btnPattern,
                                m_btnLight,
                                m_btnWiper})
        connect(button, &CPushButton::sig_btnClick, this, &PTZContralWidget::slot_btnClicked);
    connect(m_btnConfig, &QToolButton::clicked, this, &PTZContralWidget::slot_btnConfig);
    connect(m_sliderSpeed, &CMySlider::valueChanged, m_lbSpeedValue, QOverload<int>::of(&QLabel::setNum));
    connect(m_sliderSpeed, &CMySlider::valueChanged, this, &PTZContralWidget::slot_SpeedValueChange);
    connect(m_cmbPrepoint, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_PointValueChange);
    connect(m_cmbLoopPoint, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PTZContralWidget::slot_CruiseValueChange);
    connect(m_cmbPrepoint->lineEdit(), &QLineEdit::editingFinished, this, &PTZContralWidget::slot_PresetTextEntered);
    // With the default connection type, these two signals are queued to the GUI thread when
    // emitted from another one and run at once when emitted on it. Both take the same way, so a
    // reset emitted before the names is also applied before them.
    connect(this, &PTZContralWidget::sig_SetPresetText, this, &PTZContralWidget::slot_ApplyPresetText);
    connect(this, &PTZContralWidget::sig_ResetPresetTexts, this, &PTZContralWidget::slot_ApplyResetPresetTexts);
    // No pane shows live video yet: nothing to steer.
    SetControlsEnabled(false, 0);
}

PTZContralWidget::~PTZContralWidget() = default;

void PTZContralWidget::SetupForm() {
    RuntimeState* state = RuntimeState::GetInstance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(9, 7, 9, 7);
    column->setSpacing(5);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // Upper block: the pad, then zoom, iris and focus rows.
    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, 0, 0, 3);
    upper->setSpacing(2);
    m_ptzButtons = Named(new CPTZButtons(this), "m_ptzButtons");
    upper->addWidget(m_ptzButtons);
    auto* lens = new QGridLayout;
    lens->setContentsMargins(0, 0, 10, 0);
    lens->setHorizontalSpacing(0);
    lens->setVerticalSpacing(5);
    int addWidth = 0, addHeight = 0, subWidth = 0, subHeight = 0;
    const QString addStyle = state->GetToolButtonStyle(QStringLiteral("PTZ_Camera_operation_ADD"), &addWidth,
                                                       &addHeight, false, false, QStringLiteral("PicSetting.Conf"));
    const QString subStyle = state->GetToolButtonStyle(QStringLiteral("PTZ_Camera_operation_DEL"), &subWidth,
                                                       &subHeight, false, false, QStringLiteral("PicSetting.Conf"));
    // Makes one row of the lens grid and stores its three widgets through the pointers passed in,
    // which point at the panel's fields.
    auto lensRow = [&](int row, const char* icon, const char* labelName, const char* addName, const char* subName,
                       QLabel** label, CPushButton** add, CPushButton** sub) {
        *label = Named(new QLabel(this), labelName);
        (*label)->setPixmap(QPixmap(state->GetIconPath(QLatin1String(icon), QStringLiteral("MainWnd"))));
        *add = Named(new CPushButton(this), addName);
        *sub = Named(new CPushButton(this), subName);
        (*add)->setStyleSheet(addStyle);
        (*sub)->setStyleSheet(subStyle);
        // The sizes start at 0, so a style that comes without a size leaves the button to the
        // layout instead of shrinking it to nothing.
        if (addWidth > 0 && addHeight > 0)
            (*add)->setFixedSize(addWidth, addHeight);
        if (subWidth > 0 && subHeight > 0)
            (*sub)->setFixedSize(subWidth, subHeight);
        lens->addWidget(*label, row, 0);
        lens->addWidget(*add, row, 1);
        lens->addWidget(*sub, row, 2);
    };
    lensRow(0, "zoom", "m_lbZoom", "m_btnZoomAdd", "m_btnZoomSub", &m_lbZoom, &m_btnZoomAdd, &m_btnZoomSub);
    lensRow(1, "aperture", "m_lbIris", "m_btnIrisAdd", "m_btnIrisSub", &m_lbIris, &m_btnIrisAdd, &m_btnIrisSub);
    lensRow(2, "focus", "m_lbFocus", "m_btnFocusAdd", "m_btnFocusSub", &m_lbFocus, &m_btnFocusAdd, &m_btnFocusSub);
    upper->addLayout(lens);
    upper->addStretch();
    column->addLayout(upper);

    // Lower block: speed, presets, tours, scan and pattern, light and wiper.
    auto* lower = new QGridLayout;
    lower->setHorizontalSpacing(2);
    // A wide label is fixed at 60 pixels, which gives speed, presets and tours the same label
    // width.
    auto label = [&](const char* name, const char* key, bool wide) {
        auto* l = Named(new QLabel(Text(key), this), name);
        if (wide)
            l->setFixedWidth(60);
        return l;
    };
    // Both paths go in with one call of arg, so a percent sign in the first is not taken for a
    // place to fill. Checked and disabled weigh the same in a style sheet and the later rule wins,
    // so a button that is both shows the empty frame.
    const QString toggleStyle =
        QStringLiteral("QToolButton{border:1px; background-image:url(%1);} QToolButton:checked{ "
                       "background-image:url(%2);} QToolButton:disabled{background-image:none; "
                       "border:1px solid rgb(96,96,96); border-radius:3px;}")
            .arg(state->GetIconPath(QStringLiteral("off"), QStringLiteral("MainWnd")),
                 state->GetIconPath(QStringLiteral("on"), QStringLiteral("MainWnd")));
    auto toggle = [&](const char* name) {
        auto* b = Named(new CPushButton(this), name);
        b->setCheckable(true);
        b->setFixedSize(31, 17);
        b->setStyleSheet(toggleStyle);
        return b;
    };
    m_lbSpeed = label("m_lbSpeed", "PTZ.Speed", true);
    m_sliderSpeed = Named(new CMySlider(this), "m_sliderSpeed");
    m_lbSpeedValue = Named(new QLabel(this), "m_lbSpeedValue");
    m_lbSpeedValue->setFixedSize(30, 16);
    lower->addWidget(m_lbSpeed, 0, 0, 1, 2);
    lower->addWidget(m_sliderSpeed, 0, 2, 1, 3);
    lower->addWidget(m_lbSpeedValue, 0, 5);

    m_lbPrepoint = label("m_lbPrepoint", "PTZ.Prepoint", true);
    m_cmbLoopPoint = Named(new QComboBox(this), "m_cmbLoopPoint");
    m_cmbLoopPoint->setEditable(true);
    m_cmbPrepoint = Named(new QComboBox(this), "m_cmbPrepoint");
    m_cmbPrepoint->setEditable(true);
    // The list must keep one entry for each preset, at its number less one, so typed text is not
    // added to it. Without the completer the field keeps what was typed; otherwise 1 could grow
    // into 1-Gate once the entries carry names.
    m_cmbPrepoint->setInsertPolicy(QComboBox::NoInsert);
    m_cmbPrepoint->setCompleter(nullptr);
    // The lists hold short numbers; they must not widen the side panel.
    for (QComboBox* list : {m_cmbPrepoint, m_cmbLoopPoint}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(3);
    }
    m_btnPrepoint = Named(new CPushButton(this), "m_btnPrepoint");
    const QPixmap jump(state->GetIconPath(QStringLiteral("preset_jump"), QStringLiteral("MainWnd")));
    m_btnPrepoint->setIcon(jump);
    m_btnPrepoint->setIconSize(jump.size());
    m_btnPrepoint->setMinimumSize(30, 23);
    m_btnPrepoint->setMaximumSize(35, 23);
    m_btnPrepoint->setStyleSheet(QStringLiteral("border-radius:3px"));
    lower->addWidget(m_lbPrepoint, 1, 0, 1, 2);
    lower->addWidget(m_cmbPrepoint, 1, 2, 1, 2);
    lower->addWidget(m_btnPrepoint, 1, 4);

    m_lbLoopPoint = label("m_lbLoopPoint", "PTZ.LoopPoint", true);
    m_btnLoopPoint = toggle("m_btnLoopPoint");
    m_btnConfig = Named(new QToolButton(this), "m_btnConfig");
    const QPixmap config(state->GetIconPath(QStringLiteral("config"), QStringLiteral("MainWnd")));
    m_btnConfig->setIcon(config);
    m_btnConfig->setIconSize(config.size());
    m_btnConfig->setStyleSheet(QStringLiteral("border-top-right-radius:3px;border-bottom-right-radius:3px;"));
    lower->addWidget(m_lbLoopPoint, 2, 0, 1, 2);
    lower->addWidget(m_cmbLoopPoint, 2, 2, 1, 2);
    lower->addWidget(m_btnLoopPoint, 2, 4);
    lower->addWidget(m_btnConfig, 2, 5);

    // Rows 3 and 4: two labelled toggles each.
    auto toggleRow = [&](int row, QLabel** firstLabel, CPushButton** first, QLabel** secondLabel, CPushButton** second,
                         const char* const names[4], const char* firstKey, const char* secondKey) {
        *firstLabel = label(names[0], firstKey, false);
        *first = toggle(names[1]);
        *secondLabel = label(names[2], secondKey, false);
        *second = toggle(names[3]);
        lower->addWidget(*firstLabel, row, 0);
        lower->addWidget(*first, row, 1, 1, 2);
        lower->addWidget(*secondLabel, row, 3);
        lower->addWidget(*second, row, 4);
    };
    // The order is the one toggleRow reads: first label, first button, second label, second
    // button.
    static const char* const scanNames[4] = {"m_lbScan", "m_btnScan", "m_lbPattern", "m_btnPattern"};
    static const char* const auxNames[4] = {"m_lbLight", "m_btnLight", "m_lbWiper", "m_btnWiper"};
    toggleRow(3, &m_lbScan, &m_btnScan, &m_lbPattern, &m_btnPattern, scanNames, "PTZ.Scan", "PTZ.Pattern");
    toggleRow(4, &m_lbLight, &m_btnLight, &m_lbWiper, &m_btnWiper, auxNames, "PTZ.Light", "PTZ.Wiper");
    column->addLayout(lower);
    // The message line lies over the lower part of the pad rather than in the layout: nothing in the
    // panel moves when it appears, and the panel asks no room for it.
    m_lbNotSupported = Named(new QLabel(Text("PTZ.not supported by this device"), this), "m_lbNotSupported");
    m_lbNotSupported->setTextFormat(Qt::PlainText);
    m_lbNotSupported->setAlignment(Qt::AlignCenter);
    m_lbNotSupported->setWordWrap(true);
    // Presses on the line go through to the pad beneath it.
    m_lbNotSupported->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lbNotSupported->setAutoFillBackground(true);
    m_lbNotSupported->hide();
    // No layout places the message line, so it has to follow the pad by way of eventFilter. The
    // filter goes in after the line is made, because it works on that label.
    m_ptzButtons->installEventFilter(this);

    const QList<QLabel*> labels = {m_lbSpeed, m_lbSpeedValue, m_lbPrepoint, m_lbLoopPoint,
                                   m_lbScan,  m_lbPattern,    m_lbLight,    m_lbWiper};
    // The 2 is a layout type, not the maker number of the same value; LoginDialog calls it
    // kPeltraLayout.
    if (state->GetOEMType() == 2) {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{background:rgb(0,0,0);};"));
        for (QLabel* l : labels)
            l->setStyleSheet(QStringLiteral("color:rgb(255,255,255)"));
    } else {
        setStyleSheet(QStringLiteral("QWidget#PTZContralWidget{%1}")
                          .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"),
                                                    QStringLiteral("OEMStyle.conf"))));
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    state->GetMainSideMargins(&left, &top, &right, &bottom);
    // A side width of 240 with margins of 9 and 9 leaves 222, and the slider keeps its buttons; a
    // width of 230 leaves 212, below the limit of 220, and they are hidden.
    const int width = state->GetMainSideWidth() - left - right;
    setFixedWidth(width);
    if (width < kSliderButtonsWidth)
        m_sliderSpeed->SetButtonsVisible(false);
}

// Gives each button its number and marks those that stay on while their function runs.
// slot_btnClicked tests for 11, and IsRunCommand lists 14, 40, 44 and 48 again, so a number
// changed here must be changed there as well.
void PTZContralWidget::InitCommands() {
    const struct {
        CPushButton* button;
        int command;
        bool toggle;
    } commands[] = {
        {m_ptzButtons->m_btnUp, 0, false},
        {m_ptzButtons->m_btnDown, 1, false},
        {m_ptzButtons->m_btnLeft, 2, false},
        {m_ptzButtons->m_btnRight, 3, false},
        {m_ptzButtons->m_btnUpLeft, 32, false},
        {m_ptzButtons->m_btnUpRight, 33, false},
        {m_ptzButtons->m_btnDownLeft, 34, false},
        {m_ptzButtons->m_btnDownRight, 35, false},
        {m_ptzButtons->m_btnCenter, 40, true},
        {m_btnZoomAdd, 4, false},
        {m_btnZoomSub, 5, false},
        {m_btnFocusAdd, 6, false},
        {m_btnFocusSub, 7, false},
        {m_btnIrisAdd, 8, false},
        {m_btnIrisSub, 9, false},
        {m_btnPrepoint, 11, false},
        {m_btnLoopPoint, 14, true},
        {m_btnScan, 44, true},
        {m_btnPattern, 48, true},
        {m_btnLight, 16, true},
        {m_btnWiper, 15, true},
    };
    for (const auto& c : commands) {
        c.button->SetCommand(c.command);
        c.button->SetToggleMode(c.toggle);
    }

    for (int tour = 1; tour <= kTourCount; ++tour)
        m_cmbLoopPoint->addItem(QString::number(tour));
    // The number is also kept as the item's data, because the text changes once the preset has a
    // name. Tours have no names, so their text is enough.
    for (int preset = 1; preset <= kPresetCount; ++preset)
        m_cmbPrepoint->addItem(QString::number(preset), preset);
    m_cmbLoopPoint->setCurrentIndex(0);
    m_cmbPrepoint->setCurrentIndex(0);
    m_sliderSpeed->SetRange(1, 15);
    m_sliderSpeed->setValue(kInitialSpeed);
    m_lbSpeedValue->setNum(kInitialSpeed);

    RuntimeState* state = RuntimeState::GetInstance();
    // Speed 8 is stored here, and the two calls below add preset 1 and tour 1, so a command sent
    // before the operator touches anything finds valid choices.
    state->m_nPtzSpeed = kInitialSpeed;
    slot_PointValueChange(m_cmbPrepoint->currentIndex());
    slot_CruiseValueChange(m_cmbLoopPoint->currentIndex());
}

void PTZContralWidget::slot_btnClicked(int command, int state) {
    // A preset call needs a preset: 0 means none is selected.
    if (command == 11 && RuntimeState::GetInstance()->m_nPtzPresetPoint == 0)
        return;
    LiveViewHandle::GetInstance()->SendPtzCommand(command, state, 0);
}

void PTZContralWidget::slot_btnConfig() {
    const int wnd = RuntimeState::GetInstance()->m_nActiveLiveWnd;
    const PaneView pane = ReadPane(wnd);
    if (!pane.exists || !pane.live)
        return;
    // The reference to the device ends with the inner block, before a setup window opens.
    int fac = 0;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(pane.deviceId));
        if (!device)
            return;
        fac = device->LoginMaker();
    }
    // Maker 2 gets the table form and the other makers the second one. Init comes before show, so
    // the form opens on the channel of this pane.
    if (fac == kNamedPresetMaker) {
        m_setupTable->Init(wnd, pane.deviceId, pane.channel);
        m_setupTable->show();
    } else {
        m_setupEx->Init(wnd, pane.deviceId, pane.channel);
        m_setupEx->show();
    }
}

void PTZContralWidget::slot_SpeedValueChange(int value) {
    RuntimeState::GetInstance()->m_nPtzSpeed = value;
}

// The number comes from the item's data, since its text may read 5-Gate. Index -1, which
// slot_PresetTextEntered sets for refused text, has no data.
void PTZContralWidget::slot_PointValueChange(int index) {
    const QVariant preset = m_cmbPrepoint->itemData(index);
    // Only a listed preset is a selection; anything else keeps the one there was.
    if (preset.isValid())
        RuntimeState::GetInstance()->m_nPtzPresetPoint = preset.toInt();
}

// The listed tours are plain numbers, so the text is the tour; text that is no number gives 0.
void PTZContralWidget::slot_CruiseValueChange(int /*index*/) {
    RuntimeState::GetInstance()->m_nPtzCruise = m_cmbLoopPoint->currentText().toInt();
}

void PTZContralWidget::slot_PresetTextEntered() {
    bool number = false;
    const QString typed = m_cmbPrepoint->currentText().trimmed();
    const int preset = typed.toInt(&number);
    if (number && preset >= 1 && preset <= kPresetCount) {
        // Typing 7 selects index 6, and the change of index stores preset 7 through
        // slot_PointValueChange. If 7 was selected already, no signal comes and the typed text
        // would stand, so the entry's own text, such as 7-Gate, is put back.
        m_cmbPrepoint->setCurrentIndex(preset - 1);
        m_cmbPrepoint->setEditText(m_cmbPrepoint->itemText(m_cmbPrepoint->currentIndex()));
        return;
    }
    // Text that names no preset selects none, so the call button cannot call another preset than
    // the one typed; the operator is told why the field was emptied (an empty field, as the
    // prompt leaves it when the field loses focus, is no refusal).
    qDebug("PTZ: preset text %s refused", qPrintable(typed));
    m_cmbPrepoint->setCurrentIndex(-1);
    m_cmbPrepoint->setEditText(QString());
    // slot_PointValueChange ignores index -1 and would keep the earlier preset, so the choice is
    // cleared by hand. slot_btnClicked then sends no preset call.
    RuntimeState::GetInstance()->m_nPtzPresetPoint = 0;
    if (typed.isEmpty())
        return;
    TipsDlg tip(this);
    tip.ShowTip(CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.The preset must be a number from 1 to 255.")),
                CInitLanguage::GetInstance()->GetText(QStringLiteral("System.Prompt")), true, 0);
}

// With enable true, maker 2 gets everything; maker 0 loses pattern, light and wiper; maker 1 loses
// tour and scan as well, and keeps the pad, the lens buttons, the preset call and the setup
// button. With enable false all of these are off whatever the maker. The speed slider and the two
// lists are not touched.
void PTZContralWidget::SetControlsEnabled(bool enable, int fac) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_ptzButtons), static_cast<QWidget*>(m_btnZoomAdd), static_cast<QWidget*>(m_btnZoomSub),
          static_cast<QWidget*>(m_btnIrisAdd), static_cast<QWidget*>(m_btnIrisSub),
          static_cast<QWidget*>(m_btnFocusAdd), static_cast<QWidget*>(m_btnFocusSub),
          static_cast<QWidget*>(m_btnPrepoint), static_cast<QWidget*>(m_btnConfig)}) {
        w->setEnabled(enable);
        // The skin draws the pad and the lens buttons alike in both states: a disabled one is dimmed.
        if (enable) {
            // The widget owns its effect, and setting none deletes the old one.
            w->setGraphicsEffect(nullptr);
        } else if (!w->graphicsEffect()) {
            // Reached when no effect is set yet, so repeated calls with enable false do not build
            // a new one each time.
            auto* dim = new QGraphicsOpacityEffect(w);
            dim->setOpacity(kDisabledOpacity);
            w->setGraphicsEffect(dim);
        }
    }
    const bool toggles = fac == kPresetOnlyMaker ? false : enable;
    for (CPushButton* b : {m_btnLoopPoint, m_btnScan})
        b->setEnabled(toggles);
    // Built on toggles and not on enable, so a maker without tours does not get the pattern and
    // outputs back here.
    const bool patternAndOutputs = fac == kOwnMaker ? false : toggles;
    for (CPushButton* b : {m_btnPattern, m_btnLight, m_btnWiper})
        b->setEnabled(patternAndOutputs);
}

// OnPtzResponse calls this by its name as text with two int arguments, so a new name or signature
// must be changed there too; the compiler does not notice a mismatch. The call runs later on the
// GUI thread, so the active pane is read afresh, and a refusal for a channel the operator has left
// shows nothing.
void PTZContralWidget::ShowRefusal(int deviceId, int channel) {
    const PaneView pane = ReadPane(RuntimeState::GetInstance()->m_nActiveLiveWnd);
    if (!pane.exists || !pane.live || pane.deviceId != deviceId || pane.channel != channel)
        return;
    m_lbNotSupported->setText(Text("Tip.The device refused the PTZ command."));
    // The line's height depends on its text, so it is placed after the text is set.
    PlaceMessageLine();
    m_lbNotSupported->show();
}

// Puts the line flush with the pad's lower edge and no taller than the pad. For a pad of 120 x 100
// at (9, 7) and a text 30 high, the height is 34; bottom is the last row, 106, so the line starts
// at 106 + 1 - 34 = 73 and ends on row 106.
void PTZContralWidget::PlaceMessageLine() {
    const QRect pad(m_ptzButtons->mapTo(this, QPoint(0, 0)), m_ptzButtons->size());
    const int height = qMin(pad.height(), m_lbNotSupported->heightForWidth(pad.width()) + 4);
    m_lbNotSupported->setGeometry(pad.x(), pad.bottom() + 1 - height, pad.width(), height);
    m_lbNotSupported->raise();
}

// The event is not consumed, so the pad still handles its own move or resize.
bool PTZContralWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ptzButtons && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlaceMessageLine();
    return QFrame::eventFilter(watched, event);
}

// Finds the toggle to switch off after a refusal. The number is the one in the request, not the
// one on the button: the light button has 16, but is found here as output 2 of command 53 or 54.
// Tour and scan yield null, as their toggles follow the stored run state.
CPushButton* PTZContralWidget::ToggleOf(int command, int output) const {
    if (command >= 46 && command <= 49)
        return m_btnPattern;
    if (command == 53 || command == 54)
        return output == 1 ? m_btnWiper : output == 2 ? m_btnLight : nullptr;
    return nullptr;
}

// At most one of the four is on: mode 3 switches the tour on and the rest off, and mode 0 matches
// no entry and clears them all. SetActiveWnd sets the buttons directly on the GUI thread;
// OnPtzResponse passes queued as true and goes through EmitChecked.
void PTZContralWidget::SetRunToggles(int mode, bool queued) {
    const struct {
        CPushButton* button;
        int mode;
    } toggles[] = {{m_btnLoopPoint, kRunTour},
                   {m_btnScan, kRunScan},
                   {m_btnPattern, kRunPattern},
                   {m_ptzButtons->m_btnCenter, kRunAutoPan}};
    for (const auto& t : toggles) {
        if (queued)
            t.button->EmitChecked(t.mode == mode);
        else
            t.button->setChecked(t.mode == mode);
    }
}

// Brings the panel in line with a pane. A live one gets its device's controls and run state, one
// without live video switches everything off, and a number without a pane leaves the controls as
// they were and resets the preset names.
void PTZContralWidget::SetActiveWnd(int wnd) {
    const PaneView pane = ReadPane(wnd);
    if (pane.exists) {
        if (pane.live) {
            // A device that is not found counts as maker 2, for which SetControlsEnabled holds
            // nothing back.
            int fac = kNamedPresetMaker;
            {
                DeviceRef device(DataCenter::GetInstance()->GetDevice(pane.deviceId));
                if (device)
                    fac = device->LoginMaker();
            }
            const bool served = ServesPtz(fac);
            SetControlsEnabled(served, fac);
            // ShowRefusal may have left its own text in the line, so the standing one is put back
            // before the line is measured and shown or hidden.
            m_lbNotSupported->setText(Text("PTZ.not supported by this device"));
            PlaceMessageLine();
            m_lbNotSupported->setVisible(!served);
            // The toggles still show the pane that was active before, so they are set from the
            // store. run is read only when the call returned 0; without a stored state all of them
            // go off. value1 belongs to the light and value2 to the wiper.
            PtzRunState run;
            const bool hasRun = DataCenter::GetInstance()->GetPtzRunState(
                                    DataCenter::ChannelKey(pane.deviceId, pane.channel), &run) == 0;
            SetRunToggles(hasRun ? run.mode : kRunIdle, false);
            m_btnLight->setChecked(hasRun && run.value1 != 0);
            m_btnWiper->setChecked(hasRun && run.value2 != 0);
        } else {
            SetControlsEnabled(false, 0);
            m_lbNotSupported->hide();
            SetRunToggles(kRunIdle, false);
            m_btnLight->setChecked(false);
            m_btnWiper->setChecked(false);
        }
        // Both setup forms were opened for a pane and channel of their own, so they do not stay up
        // when the active pane is set.
        m_setupTable->hide();
        m_setupEx->hide();
    }
    RefreshPresetNames(wnd, true);
}

// Shows the preset names of the pane's channel. With query true, as SetActiveWnd calls it, a
// channel without a stored list is asked for one. OnPtzResponse passes false and takes what the
// store has, so a device that answers without a list is not asked again in an endless round.
void PTZContralWidget::RefreshPresetNames(int wnd, bool query) {
    const PaneView pane = ReadPane(wnd);
    if (!pane.exists || !pane.live) {
        emit sig_ResetPresetTexts();
        return;
    }
    DataCenter* store = DataCenter::GetInstance();
    const QByteArray key = DataCenter::ChannelKey(pane.deviceId, pane.channel);
    const bool held = store->HasPresets(key);
    DeviceRef device(store->GetDevice(pane.deviceId));
    // Only maker 2 names its presets; every other channel shows plain numbers, so names of
    // another channel never stay.
    if (!device || device->DevFac != kNamedPresetMaker) {
        emit sig_ResetPresetTexts();
        return;
    }
    if (!held && query) {
        CommandMessage request;
        request.code = kReadPresets;
        // OnPtzResponse reads the channel from param1 of this request to find the pane the answer
        // is for.
        request.param1 = pane.channel;
        request.param4 = 1;
        request.deviceId = pane.deviceId;
        MainWindowHost::Get()->Post(&request);
        return;
    }
    // The list is zeroed because the result of GetPresets is not looked at: if nothing is filled
    // in, the count is 0 and the plain numbers stay.
    auto list = std::make_unique<PtzPresetList>();
    *list = PtzPresetList{};
    store->GetPresets(key, list.get());
    // The reset goes first, so presets missing from the list fall back to their numbers instead of
    // keeping an older name.
    emit sig_ResetPresetTexts();
    // The count is held between 0 and the size of the array, so a wrong one cannot lead past its
    // end.
    const int count = qBound(0, int(list->count), int(kPtzMaxPresets));
    for (int i = 0; i < count; ++i)
        SetPresetItem(list->points[i]);
}

// Preset 5 named Gate gives entry 4 the text 5-Gate, and without a name just 5; a number outside 1
// to 255 has no entry and is skipped. The name may fill its array without a closing zero. It is
// inserted after the number, so a percent sign in it is not taken for a place to fill.
void PTZContralWidget::SetPresetItem(const PtzPoint& point) {
    if (point.preset < 1 || point.preset > kPresetCount)
        return;
    const QString name = QString::fromUtf8(point.name, int(qstrnlen(point.name, sizeof point.name)));
    emit sig_SetPresetText(point.preset - 1, name.isEmpty() ? QStringLiteral("%1").arg(point.preset)
                                                            : QStringLiteral("%1-%2").arg(point.preset).arg(name));
}

// Changes the text alone; the item's data keeps the number that slot_PointValueChange reads.
void PTZContralWidget::slot_ApplyPresetText(int index, const QString& text) {
    m_cmbPrepoint->setItemText(index, text);
}

void PTZContralWidget::slot_ApplyResetPresetTexts() {
    for (int i = 0; i < m_cmbPrepoint->count(); ++i)
        m_cmbPrepoint->setItemText(i, QString::number(i + 1));
}

// Takes the answer to a request of this panel or its setup forms, on the thread that polls for
// answers. The request tells what was asked and for which channel, the answer whether the device
// accepted it. The return value is 0 in all cases.
int PTZContralWidget::OnPtzResponse(const CommandMessage& request, const CommandMessage& answer) {
    switch (request.code) {
    case 252:
    case 253:
    case 254: {
        m_setupTable->OnPtzResponse(request, answer);
        m_setupEx->OnPtzResponse(request, answer);
        const int pane = LivePaneOf(request.deviceId, request.param1);
        // The test for 0 or more keeps the -1 for no pane from matching an active pane number of
        // -1. Names are reread from the store without a new query.
        if (pane >= 0 && pane == RuntimeState::GetInstance()->m_nActiveLiveWnd)
            RefreshPresetNames(pane, false);
        break;
    }
    case 255:
    case 256:
    case 257:
    case 258:
        m_setupTable->OnPtzResponse(request, answer);
        m_setupEx->OnPtzResponse(request, answer);
        break;
    case kPtzOther: {
        // A toggle whose command the device refused does not stay on, and the panel says why.
        if (answer.result != 0) {
            // In this request param1 is the channel, param2 the command and param3 the output. The
            // local copies are plain ints, to match the types named in the queued call.
            const int deviceId = request.deviceId;
            const int channel = request.param1;
            // By name: the queued call and its arguments are then made and handed over inside Qt.
            QMetaObject::invokeMethod(this, "ShowRefusal", Qt::QueuedConnection, Q_ARG(int, deviceId),
                                      Q_ARG(int, channel));
            // A refused 53 for output 2 switches the light button off again; a command without a
            // toggle of its own gives null and is left to the run state below.
            if (CPushButton* toggle = ToggleOf(request.param2, request.param3))
                toggle->EmitChecked(false);
        }
        // Past this point accepted and refused run commands are treated alike: the stored run
        // state decides which toggle is on, so a refused tour falls back to whatever is stored for
        // the channel.
        if (!IsRunCommand(request.param2))
            break;
        PtzRunState run;
        const bool hasRun = DataCenter::GetInstance()->GetPtzRunState(
                                DataCenter::ChannelKey(request.deviceId, request.param1), &run) == 0;
        SetRunToggles(hasRun ? run.mode : kRunIdle, true);
        break;
    }
    default: // 259 and 260 get no reaction
        break;
    }
    return 0;
}
