/*
 * Four slider rows feed one outgoing path: whichever slider moves, its slot takes the new value
 * from the signal, reads the other three sliders and passes all four to the live view. The way
 * back starts in SetActiveWnd, which asks for a live pane's values; the answer reaches
 * slot_SetColorPose through the parent's signal. The values have no store here besides the
 * sliders, so what a slot sends is what the page shows.
 */
#include "CColorControlWidget.h"

#include "CInitLanguage.h"
#include "CMySlider.h"
#include "CToolsWidget.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"

#include <QGridLayout>
#include <QLabel>

CColorControlWidget::CColorControlWidget(CToolsWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CColorControlWidget"));
    m_gridLayout = new QGridLayout(this);
    // The first text is the key for the translated caption, the second builds the object names:
    // "Hue" gives m_lbHue, m_sliderHue and m_lbHueValue. Each slot reads all four sliders, so the
    // four rows must exist before one of them can report a change.
    MakeRow("Brightness:", "Brightness", &m_lbBrightness, &m_sliderBrightness, &m_lbBrightnessValue,
            &CColorControlWidget::slot_ColorChanged);
    MakeRow("hue:", "Hue", &m_lbHue, &m_sliderHue, &m_lbHueValue, &CColorControlWidget::slot_HueChanged);
    MakeRow("contrast:", "Contrast", &m_lbContrast, &m_sliderContrast, &m_lbContrastValue,
            &CColorControlWidget::slot_ContrastChanged);
    MakeRow("saturation:", "Saturation", &m_lbSaturation, &m_sliderSaturation, &m_lbSaturationValue,
            &CColorControlWidget::slot_SaturationChanged);
    PlaceRows();
    // The answer to a colour query arrives on the poll thread.
    connect(parent, &CToolsWidget::sig_setColor, this, &CColorControlWidget::slot_SetColorPose, Qt::QueuedConnection);
}

// Fills the caller's three member pointers; the new widgets are children of this page and go with
// it. The slider gets its range and neutral value before it is connected, so building the page
// sends no colour to a channel.
void CColorControlWidget::MakeRow(const char* key, const char* name, QLabel** caption, CMySlider** slider,
                                  QLabel** value, void (CColorControlWidget::*changed)(int)) {
    *caption = new QLabel(CInitLanguage::GetInstance()->GetText(QLatin1String(key)), this);
    *slider = new CMySlider(this);
    *value = new QLabel(QString::number(kNeutral), this);
    (*caption)->setObjectName(QStringLiteral("m_lb%1").arg(QLatin1String(name)));
    (*slider)->setObjectName(QStringLiteral("m_slider%1").arg(QLatin1String(name)));
    (*value)->setObjectName(QStringLiteral("m_lb%1Value").arg(QLatin1String(name)));
    (*slider)->SetRange(kMinimum, kMaximum);
    (*slider)->setValue(kNeutral);
    QLabel* number = *value;
    // One signal has two receivers, the number label and the sending slot. QLabel has setNum for
    // int and for double, so the overload must be picked by hand.
    connect(*slider, &CMySlider::valueChanged, number, qOverload<int>(&QLabel::setNum));
    connect(*slider, &CMySlider::valueChanged, this, changed);
}

// The two arrangements differ in order as well: type 1 puts contrast before hue, the others hue
// before contrast.
void CColorControlWidget::PlaceRows() {
    struct Row {
        QLabel* caption;
        CMySlider* slider;
        QLabel* value;
    };
    if (RuntimeState::GetInstance()->GetOEMType() == 1) {
        // Each caption on a row of its own, its slider and number on the row below.
        m_gridLayout->setHorizontalSpacing(2);
        m_gridLayout->setVerticalSpacing(2);
        m_gridLayout->setAlignment(Qt::AlignCenter);
        const Row rows[] = {{m_lbBrightness, m_sliderBrightness, m_lbBrightnessValue},
                            {m_lbContrast, m_sliderContrast, m_lbContrastValue},
                            {m_lbHue, m_sliderHue, m_lbHueValue},
                            {m_lbSaturation, m_sliderSaturation, m_lbSaturationValue}};
        // Each entry takes two grid rows: brightness has its caption on 0 and its slider on 1,
        // saturation ends on 6 and 7.
        int line = 0;
        for (const Row& row : rows) {
            m_gridLayout->addWidget(row.caption, line, 0);
            m_gridLayout->addWidget(row.slider, line + 1, 0);
            m_gridLayout->addWidget(row.value, line + 1, 1);
            line += 2;
        }
        return;
    }
    m_gridLayout->setHorizontalSpacing(2);
    const Row rows[] = {{m_lbBrightness, m_sliderBrightness, m_lbBrightnessValue},
                        {m_lbHue, m_sliderHue, m_lbHueValue},
                        {m_lbContrast, m_sliderContrast, m_lbContrastValue},
                        {m_lbSaturation, m_sliderSaturation, m_lbSaturationValue}};
    int line = 0;
    for (const Row& row : rows) {
        m_gridLayout->addWidget(row.caption, line, 0);
        m_gridLayout->addWidget(row.slider, line, 1);
        m_gridLayout->addWidget(row.value, line, 2);
        ++line;
    }
    // Type 2 keeps the ordinary arrangement and only turns the text white, which the child labels
    // inherit.
    if (RuntimeState::GetInstance()->GetOEMType() == 2)
        setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
}

// The order here is brightness, contrast, saturation, hue, not the order on screen. All four are
// plain ints, so the compiler would not notice a swap.
void CColorControlWidget::Send(int brightness, int contrast, int saturation, int hue) {
    LiveViewHandle::GetInstance()->SetVideoColor(brightness, contrast, saturation, hue);
}

void CColorControlWidget::slot_ColorChanged(int brightness) {
    Send(brightness, m_sliderContrast->Value(), m_sliderSaturation->Value(), m_sliderHue->Value());
}

void CColorControlWidget::slot_ContrastChanged(int contrast) {
    Send(m_sliderBrightness->Value(), contrast, m_sliderSaturation->Value(), m_sliderHue->Value());
}

void CColorControlWidget::slot_SaturationChanged(int saturation) {
    Send(m_sliderBrightness->Value(), m_sliderContrast->Value(), saturation, m_sliderHue->Value());
}

// With all sliders at 64 and hue moved to 80, this sends 64, 64, 64, 80.
void CColorControlWidget::slot_HueChanged(int hue) {
    Send(m_sliderBrightness->Value(), m_sliderContrast->Value(), m_sliderSaturation->Value(), hue);
}

void CColorControlWidget::slot_SetColorPose(int brightness, int contrast, int saturation, int hue) {
    const struct {
        CMySlider* slider;
        QLabel* value;
        int number;
    } rows[] = {{m_sliderBrightness, m_lbBrightnessValue, brightness},
                {m_sliderContrast, m_lbContrastValue, contrast},
                {m_sliderSaturation, m_lbSaturationValue, saturation},
                {m_sliderHue, m_lbHueValue, hue}};
    // Values set here report nothing, so showing them posts no change.
    for (const auto& row : rows) {
        row.slider->setValue(row.number);
        // The slider stays silent when set from code, so its connection to the label does not fire
        // and the number has to be written here.
        row.value->setNum(row.number);
    }
}

// The record's mode is read under the pane lock, which is released before the live view or the
// sliders are touched. A pane without a record leaves the previous values on show.
void CColorControlWidget::SetActiveWnd(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    CPlayWndInfo* record = nullptr;
    bool live = false;
    {
        auto lock = state->LockPlayWnds();
        record = state->GetPreviewWndInfo(pane);
        live = record && record->m_nMode == 1;
    }
    if (!record)
        return;
    // A live pane keeps the old slider positions until its answer arrives; an idle one goes to
    // neutral at once.
    if (live)
        LiveViewHandle::GetInstance()->GetVideoColor(record);
    else
        slot_SetColorPose(kNeutral, kNeutral, kNeutral, kNeutral);
}
