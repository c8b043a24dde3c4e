#pragma once

#include <QDialog>
#include <QPoint>

class LoginDialogForm;

// The operator's login, the first window of the program: a frameless dialog that moves by its top
// strip. An account is a folder ../User/<name>/ holding the user card userinfo.xml; the data store
// loads that user's data, the typed password is compared with the card's, and on success the login
// choices go to ../User/Config.ini. With automatic login set, Exec tries the login before showing
// anything.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // 1 once an operator has logged in, 0 when the dialog was left. A failed automatic login shows
    // its prompt and then the dialog.
    int Exec();

public slots:
    void onOkClicked();
    void onCancelClicked();
    // Remember password off turns automatic login off.
    void onSaveClicked(bool checked);
    // Automatic login on turns remember password on.
    void onAutologinClicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Enter acts on the focused OK or Cancel; no other key acts, Escape neither.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ReadSettings();
    void CentreOnScreen();
    void Prompt(const char* key);
    // A sign-in refused: one log line with the name and the reason, then the prompt of key.
    void Refuse(const QString& name, const char* reason, const char* key);
    void SaveLoginKeys(const QString& name, const QString& password);

    LoginDialogForm* m_ui;
    bool m_bDrag = false;
    QPoint m_windowPos; // window position at the last left-button press
    QPoint m_mousePos;  // global pointer position at that press
};
