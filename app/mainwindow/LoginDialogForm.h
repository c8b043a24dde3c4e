#pragma once

class CPictureButton;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

// The widgets of the login dialog, 428 x 308 pixels, made children of the dialog by SetupUi. The
// object names are those the skin, the style sheets and the tests address.
class LoginDialogForm {
public:
    void SetupUi(QDialog* dialog);

    QLabel* m_lbTitle = nullptr;
    QWidget* widget = nullptr;
    QWidget* layoutWidget = nullptr;
    QLabel* m_lbUserName = nullptr;
    QComboBox* m_usrCombo = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_PswEdit = nullptr;
    QLabel* m_lbPort = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QWidget* layoutWidget_1 = nullptr;
    CPictureButton* m_SaveBtn = nullptr;
    QLabel* m_lbSavePW = nullptr;
    CPictureButton* m_Autobtn = nullptr;
    QLabel* m_lbAuto = nullptr;
    CPictureButton* m_OKBtn = nullptr;
    CPictureButton* m_CancelBtn = nullptr;
};
