/*
 * Builds the page's widgets and layouts in code and leaves pointers to them in public members for
 * the page to use. The members are null until SetupUi has run, so it comes before any access and
 * runs once per page. Widgets are created under a Qt parent, which deletes them; the form itself
 * owns none. The radio table decides both the order of the maker radios and the number each stands
 * for. Texts and signal connections are not set here.
 */
#include "CDeviceAddPageForm.h"

#include "CEladticTitle.h"
#include "CPictureButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

// There is no entry for maker 8, so index and maker number part there: index 8 is radio_GT with
// maker 9. Always read fac rather than using the index.
const CDeviceAddPageForm::RadioEntry CDeviceAddPageForm::kRadios[kRadioCount] = {
    {"radio_Lume", 0}, {"radio_ONVIF", 1}, {"radio_RQ", 2},   {"radio_DH", 3}, {"radio_HIK", 4},
    {"radio_XM", 5},   {"radio_TEK", 6},   {"radio_YOKO", 7}, {"radio_GT", 9}, {"radio_KLW", 10},
    {"radio_SK", 11},  {"radio_JOV", 12},  {"radio_All", 13}};

namespace {

// The object name lets style sheets and findChild reach the widget, so renaming one can affect
// code elsewhere.
template <class Widget> Widget* Make(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A row of the title and buttons above a table.
QHBoxLayout* TitleRow(QLabel* title, std::initializer_list<QWidget*> widgets) {
    // The row has no parent yet; the addLayout call that receives it takes ownership. The stretch
    // after the title pushes the buttons to the right edge.
    auto* row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch(1);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    return row;
}

} // namespace

void CDeviceAddPageForm::SetupUi(QWidget* page) {
    page->setObjectName(QStringLiteral("CDeviceAddPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    widget_2 = Make<QWidget>(page, "widget_2");
    labelup = Make<QLabel>(widget_2, "labelup");
    m_btnAdd = Make<CPictureButton>(widget_2, "m_btnAdd");
    m_btnEdit = Make<CPictureButton>(widget_2, "m_btnEdit");
    m_btnDel = Make<CPictureButton>(widget_2, "m_btnDel");
    m_tableWidget = Make<QTableWidget>(widget_2, "m_tableWidget");
    auto* upper = new QVBoxLayout(widget_2);
    upper->addLayout(TitleRow(labelup, {m_btnAdd, m_btnEdit, m_btnDel}));
    upper->addWidget(m_tableWidget, 1);

    m_btnWidget = Make<QWidget>(page, "m_btnWidget");
    labdown = Make<QLabel>(m_btnWidget, "labdown");
    m_btnsearch = Make<CPictureButton>(m_btnWidget, "m_btnsearch");
    m_btnadd_all = Make<CPictureButton>(m_btnWidget, "m_btnadd_all");
    m_btnchgDevNet = Make<CPictureButton>(m_btnWidget, "m_btnchgDevNet");
    m_btnSetIPC = Make<CPictureButton>(m_btnWidget, "m_btnSetIPC");
    m_ckAll = Make<QCheckBox>(m_btnWidget, "m_ckAll");
    m_senior = Make<CEladticTitle>(m_btnWidget, "m_senior");
    widget_radio = Make<QWidget>(m_btnWidget, "widget_radio");
    auto* radioRow = new QHBoxLayout(widget_radio);
    radioRow->setContentsMargins(0, 0, 0, 0);
    // Creates the radios in table order, so radios[i] and kRadios[i] belong together.
    for (int i = 0; i < kRadioCount; ++i) {
        radios[i] = Make<QRadioButton>(widget_radio, kRadios[i].name);
        radioRow->addWidget(radios[i]);
    }
    radioRow->addStretch(1);
    // Relies on radio_All being the last table entry; a new maker has to be inserted before it.
    radio_All = radios[kRadioCount - 1];
    m_searchtableWidget = Make<QTableWidget>(m_btnWidget, "m_searchtableWidget");
    auto* lower = new QVBoxLayout(m_btnWidget);
    lower->addLayout(TitleRow(labdown, {m_btnsearch, m_btnadd_all, m_btnchgDevNet, m_btnSetIPC}));
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(m_ckAll);
    filterRow->addWidget(m_senior);
    filterRow->addStretch(1);
    lower->addLayout(filterRow);
    lower->addWidget(widget_radio);
    lower->addWidget(m_searchtableWidget, 1);

    // Equal stretch factors share the height evenly between the two halves, and within each half
    // only the table grows.
    pageLayout->addWidget(widget_2, 1);
    pageLayout->addWidget(m_btnWidget, 1);
}
