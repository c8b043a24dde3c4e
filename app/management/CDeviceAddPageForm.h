#pragma once

class CEladticTitle;
class CPictureButton;
class QCheckBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class QWidget;

// The widgets of the device-add page: the managed devices above (widget_2), the devices found on
// the LAN below (m_btnWidget). SetupUi makes them children of the page.
class CDeviceAddPageForm {
public:
    // The maker-family radios and the maker number each stands for; radio_All (13) last.
    static constexpr int kRadioCount = 13;
    static const struct RadioEntry {
        const char* name;
        int fac;
    } kRadios[kRadioCount];

    void SetupUi(QWidget* page);

    QWidget* widget_2 = nullptr;
    QLabel* labelup = nullptr;
    CPictureButton* m_btnAdd = nullptr;
    CPictureButton* m_btnEdit = nullptr;
    CPictureButton* m_btnDel = nullptr;
    QTableWidget* m_tableWidget = nullptr;
    QWidget* m_btnWidget = nullptr;
    QLabel* labdown = nullptr;
    CPictureButton* m_btnsearch = nullptr;
    CPictureButton* m_btnadd_all = nullptr;
    CPictureButton* m_btnchgDevNet = nullptr;
    CPictureButton* m_btnSetIPC = nullptr;
    QCheckBox* m_ckAll = nullptr;
    CEladticTitle* m_senior = nullptr;
    QWidget* widget_radio = nullptr;
    QRadioButton* radios[kRadioCount] = {};
    QRadioButton* radio_All = nullptr;
    QTableWidget* m_searchtableWidget = nullptr;
};
