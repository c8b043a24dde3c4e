#pragma once

#include "CTitleDialog.h"

#include <QRect>

class QLabel;
class QToolButton;
class QWidget;

// The program-wide modal prompt: an icon, a text, OK and (unless hidden) Cancel. Created on the
// caller's stack, shown once and destroyed.
class TipsDlg : public CTitleDialog {
    Q_OBJECT
public:
    explicit TipsDlg(QWidget* parent = nullptr);
    ~TipsDlg() override;

    // Shows the prompt modally: 1 when it was accepted, 0 otherwise. Icon kinds 0 to 2 show the
    // warning icon, any other kind none. An empty title leaves the title bar empty.
    int ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind);

    // Test seam, set only by tests and test builds: with an answer set, ShowTip writes
    // "TipsDlg: <title>: <text>" to the debug output and returns the answer without showing.
    static void SetTestAnswer(int answer);
    static void ClearTestAnswer();

    // Whether the text is shown whole at the present size of its label.
    bool ShowsWholeText() const;

public slots:
    void onOkClicked();
    void onCancelClicked();

protected:
    // Only Return and Enter act, on the focused button; every other key, Escape too, is ignored.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Sizes the prompt to its text: as wide and tall as the text needs, within the screen.
    void FitToText();
    // Moves the shown prompt whole into the screen's room FitToText measured.
    void KeepOnScreen();

    QWidget* m_widget;
    QLabel* m_lbPic;
    QLabel* m_Tips;
    QWidget* m_strip;
    QToolButton* m_OKBtn;
    QToolButton* m_CancelBtn;
    QRect m_room; // the screen's room the prompt was sized for
};
