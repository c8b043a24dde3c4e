#pragma once

class CPictureButton;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The widgets of the device info dialog: the fields in uponWidget, the two buttons in widgetdown.
// SetupUi makes them children of the dialog and adds both panels to the layout given.
class DeviceInfoPageForm {
public:
    void SetupUi(QDialog* dialog, QVBoxLayout* layout);

    QWidget* uponWidget = nullptr;
    QWidget* widgetdown = nullptr;
    QLabel* labeldevname = nullptr;
    QLineEdit* m_devName = nullptr;
    QLabel* labelmodel = nullptr;
    QComboBox* m_cmbDevModel = nullptr;
    QLabel* labeldevtype = nullptr;
    QComboBox* m_cmbDevType = nullptr;
    QLabel* labeldevlogintype = nullptr;
    QComboBox* m_cmbLoginType = nullptr;
    QLabel* labeldevip = nullptr;
    QLineEdit* m_devIp = nullptr;
    QLabel* labeldevport = nullptr;
    QLineEdit* m_devPort = nullptr;
    QLabel* labemac_serial = nullptr;
    QLineEdit* m_macAdd = nullptr;
    QLabel* labeldevusername = nullptr;
    QLineEdit* m_userName = nullptr;
    QLabel* labeldevpwd = nullptr;
    QLineEdit* m_passWord = nullptr;
    QLabel* labelGroupName = nullptr;
    QComboBox* m_cmbGroupName = nullptr;
    CPictureButton* m_btnSave = nullptr;
    CPictureButton* m_btnCancel = nullptr;
};
