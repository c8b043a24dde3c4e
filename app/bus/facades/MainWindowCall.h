#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>

// One call a stand-in kept because the widget that carries it out does not exist yet: its name, its
// integer arguments in order, its text, and the thread it was made on (filled in where the record
// is made).
struct MainWindowCall {
    QString name;
    QList<qint64> args;
    QString text;
    QThread* thread = QThread::currentThread();
};
