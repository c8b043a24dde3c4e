#pragma once

// Installed as an application event filter: keeps the text of every message dialog (the backup
// program's quit wait) at the moment it is shown.

#include "CMessageDialog.h"

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QStringList>

class WaitDialogWatch : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* dialog = qobject_cast<CMessageDialog*>(object);
        if (event->type() != QEvent::Show || !dialog)
            return false;
        ++shown;
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("m_labelText"));
        texts << (label ? label->text() : QString());
        return false;
    }
    void Clear() {
        shown = 0;
        texts.clear();
    }
    int shown = 0;
    QStringList texts;
};
