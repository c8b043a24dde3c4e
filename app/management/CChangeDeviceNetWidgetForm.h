#pragma once

class CPictureButton;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The widgets of the device network dialog: the device box (groupBox_3), the login box (groupBox)
// and the network box (groupBox_2, which in add mode holds the group list), and the two buttons.
// SetupUi makes them children of the dialog and adds them to the layout given.
class CChangeDeviceNetWidgetForm {
public:
    void SetupUi(QDialog* dialog, QVBoxLayout* layout);

    QGroupBox* groupBox_3 = nullptr;
    QLabel* m_lbMAC = nullptr;
    QLabel* m_lbMACinfo = nullptr;
    QLabel* m_lbFAC = nullptr;
    QLabel* m_lbFACinfo = nullptr;
    QGroupBox* groupBox = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLineEdit* m_edUserName = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_edPassWord = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QLabel* m_lbIpAddr = nullptr;
    QLineEdit* m_edIp = nullptr;
    QLabel* m_lbSubMask = nullptr;
    QLineEdit* m_edSubMask = nullptr;
    QLabel* m_lbGateWay = nullptr;
    QLineEdit* m_edGateWay = nullptr;
    QLabel* m_lbGroup = nullptr;
    QComboBox* comboBox_group = nullptr;
    QLabel* m_lbTcpPort = nullptr;
    QLineEdit* m_edTCP = nullptr;
    CPictureButton* m_btnOk = nullptr;
    CPictureButton* m_btnCancel = nullptr;
};
