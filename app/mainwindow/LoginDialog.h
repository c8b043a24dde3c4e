#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The operator's login: a user exists when ../User/<name>/ holds userinfo.xml; the data store loads
// that user's documents, then the typed password is compared with the user card's. The remembered
// automatic login is tried first without showing the dialog.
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
    // Loads the user's data and compares the password with the card's; true on a match.
    bool TryLogin(const QString& user, const QString& password);
    void SaveLoginKeys(const QString& user, const QString& password);

    QString m_userFolderRoot;
    bool m_autoLogin = false;
    bool m_rememberPassword = false;
    QString m_rememberedPassword;
    QLineEdit* m_editUser;
    QLineEdit* m_editPassword;
    QLabel* m_labStatus;
    QPushButton* m_btnLogin;
    QPushButton* m_btnCancel;
};
