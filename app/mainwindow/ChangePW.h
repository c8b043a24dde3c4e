#pragma once

#include "CTitleDialog.h"

class CPictureButton;
class QLabel;
class QLineEdit;

// Changes the logged-in user's password: the current one and the new one twice; the new one is
// stored enciphered in the user card, which is saved with remember password switched off.
class ChangePW : public CTitleDialog {
    Q_OBJECT
public:
    explicit ChangePW(QWidget* parent = nullptr);
    ~ChangePW() override;

public slots:
    void onOkClicked();
    void onCancelClicked();

private:
    QWidget* m_widget;
    QLabel* lab_originPW;
    QLabel* lab_newPW;
    QLabel* lab_newPW2;
    QLineEdit* m_originPW;
    QLineEdit* m_newPW;
    QLineEdit* m_newPW2;
    CPictureButton* m_OKBtn;
    CPictureButton* m_CancelBtn;
};
