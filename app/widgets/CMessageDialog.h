#pragma once

#include "CTitleDialog.h"

class QLabel;

// A button-less message window shown while the client waits for something to end.
class CMessageDialog : public CTitleDialog {
    Q_OBJECT
public:
    explicit CMessageDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);

private:
    QLabel* m_labelText;
};
