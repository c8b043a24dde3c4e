#pragma once

#include "CTitleDialog.h"

class QLabel;
class QToolButton;

// The version information window: one word-wrapped text and OK.
class VersionDlg : public CTitleDialog {
    Q_OBJECT
public:
    explicit VersionDlg(QWidget* parent = nullptr);

    // Shows the text modally; 1 after OK, 0 after the close button.
    int ShowVersion(const QString& text);

public slots:
    void onOkClicked();

private:
    QLabel* m_versionInfo;
    QToolButton* m_OKBtn;
};
