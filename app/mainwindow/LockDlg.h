#pragma once

#include "CTitleDialog.h"

class CPictureButton;
class QLabel;
class QLineEdit;

// Locks the program: modal, without a close button, ended only by the logged-in user's password.
// The main window stays visible and its work goes on behind it. The log tells when the console is
// locked, each refused password and the unlock.
class LockDlg : public CTitleDialog {
    Q_OBJECT
public:
    explicit LockDlg(QWidget* parent = nullptr);
    ~LockDlg() override;

    // Puts the lock that is up back above every other window of the program and gives it the keys, so
    // that a window an alarm brings up opens beneath it; false when no lock is up.
    static bool KeepOnTop();

public slots:
    // Unlocks when the typed text is the user's password; prompts otherwise, keeping the text.
    void onOkClicked();
    void onCancelClicked();

protected:
    // Neither a close request nor Escape ends the lock.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_widget;
    QLabel* Text_Tips;
    QLineEdit* Edit_Input;
    CPictureButton* m_OKBtn;
    CPictureButton* m_CancelBtn;
    bool m_locked = false; // the lock was logged and not yet ended
};
