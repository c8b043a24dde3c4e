#pragma once

#include <QString>

// Names what a thread works for in the lines it writes: while a LogSubject lives, every line the
// thread writes to the client's log starts with "<subject>: ", an adapter's lines too when the
// client's call into it writes them (a login names the device it logs in, so that what the adapter
// says of the address it was given names the device). The innermost subject of a thread holds.
class LogSubject {
public:
    explicit LogSubject(const QString& subject);
    ~LogSubject();
    LogSubject(const LogSubject&) = delete;
    LogSubject& operator=(const LogSubject&) = delete;

    // The calling thread's subject, empty when it has none.
    static QString Current();

private:
    QString m_previous;
};
