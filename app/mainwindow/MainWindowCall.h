#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One call the main window kept because its widget does not exist yet: its name, its integer
// arguments in order and its text.
struct MainWindowCall {
    QString name;
    QList<qint64> args;
    QString text;
};
