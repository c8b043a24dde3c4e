#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The operator's login. This first version knows users by their folder (../User/<name>/ holding
// userinfo.xml) and honours the remembered automatic login; checking the password against the
// user card comes with the data store.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // 1 when an operator has logged in; anything else means the dialog was closed.
    int Exec();

private slots:
    void slot_OnLogin();

private:
    bool UserExists(const QString& user) const;

    QString m_userFolderRoot;
    bool m_autoLogin = false;
    QLineEdit* m_editUser;
    QLineEdit* m_editPassword;
    QLabel* m_labStatus;
    QPushButton* m_btnLogin;
    QPushButton* m_btnCancel;
};
