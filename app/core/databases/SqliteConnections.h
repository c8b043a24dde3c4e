#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <mutex>

class QThread;

// Named SQLite connections to one file, one per thread: the thread that created this object uses
// the base name, every other thread "<base>-<thread id>". Statements take their values as bound
// parameters only.
class SqliteConnections {
public:
    explicit SqliteConnections(const QString& baseName);

    void SetFileName(const QString& fileName);
    QString FileName() const;
    // The calling thread's connection, opened (again) when it is closed.
    QSqlDatabase Get();
    // Opens the calling thread's connection and reads the file's schema, which SQLite does only
    // on first use: false when the file cannot be opened or is not a database.
    bool CheckReadable();
    // Runs one statement with bound values; false when it could not run.
    bool Exec(const QString& statement, const QVariantList& values);
    // Prepares and runs a statement for reading; false when it could not run.
    bool Select(QSqlQuery* query, const QString& statement, const QVariantList& values);
    void CloseCurrentThread();
    void CloseAll();

private:
    QString NameForCurrentThread() const;

    const QString m_baseName;
    QThread* const m_owner;
    mutable std::mutex m_mutex;
    QString m_fileName;
};
