#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The modal prompt: a text, a title, OK and (unless hidden) Cancel.
class TipsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TipsDlg(QWidget* parent = nullptr);
    ~TipsDlg() override;

    // Shows the prompt modally; 1 when OK was pressed, 0 otherwise. iconKind 0 is the warning icon.
    int ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind);

    // Test seam: with an answer set (or VELMO_TIPS_ANSWER in the environment), ShowTip writes
    // "TipsDlg: <title>: <text>" to the debug output and returns the answer without showing.
    static void SetTestAnswer(int answer);
    static void ClearTestAnswer();

private:
    QLabel* m_labIcon;
    QLabel* m_labText;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
};
