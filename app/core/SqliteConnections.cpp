/*
 * Gives each thread its own named SQLite connection, because Qt allows a connection to be used
 * only in the thread that created it. Exec and CheckReadable go through Select, which obtains the
 * connection from Get; Get creates and opens it on demand. The file name is shared by all threads
 * under the mutex and has to be set before the first statement.
 */
#include "SqliteConnections.h"

#include <QDebug>
#include <QSqlError>
#include <QThread>

#include <atomic>

SqliteConnections::SqliteConnections(const QString& baseName)
    : m_baseName(baseName), m_owner(QThread::currentThread()) {}

// A connection that is already open keeps its old file; Get reads the name only when it opens one.
void SqliteConnections::SetFileName(const QString& fileName) {
    std::lock_guard<std::mutex> locker(m_mutex);
    m_fileName = fileName;
}

QString SqliteConnections::FileName() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_fileName;
}

QString SqliteConnections::NameForCurrentThread() const {
    if (QThread::currentThread() == m_owner)
        return m_baseName;
    // A number never reused within the process: a later thread with a recycled system id must not
    // find the connection of an ended one.
    static std::atomic<quint64> s_threads{0};
    // Initialised once per thread, on its first call here: the first such thread gets "<base>-1",
    // the next "<base>-2".
    thread_local const quint64 t_thread = ++s_threads;
    return QStringLiteral("%1-%2").arg(m_baseName).arg(t_thread);
}

QSqlDatabase SqliteConnections::Get() {
    const QString name = NameForCurrentThread();
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!db.isOpen()) {
        db.setDatabaseName(FileName());
        // SQLite would open a temporary database for an empty name; leaving the connection closed
        // makes Select return false instead.
        if (!db.databaseName().isEmpty())
            db.open();
    }
    return db;
}

bool SqliteConnections::Select(QSqlQuery* query, const QString& statement, const QVariantList& values) {
    QSqlDatabase db = Get();
    if (!db.isOpen())
        return false;
    *query = QSqlQuery(db);
    if (!query->prepare(statement))
        return false;
    // Values bind by position, so their order must match the placeholders.
    for (const QVariant& v : values)
        query->addBindValue(v);
    const bool ok = query->exec();
    if (!ok)
        qDebug() << "statement failed:" << query->lastError().text();
    return ok;
}

bool SqliteConnections::CheckReadable() {
    QSqlQuery query;
    // Opening alone does not prove the file is a database, since SQLite reads it lazily; this
    // query forces a read.
    const bool readable = Select(&query, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}) && query.next();
    query.finish();
    return readable;
}

bool SqliteConnections::Exec(const QString& statement, const QVariantList& values) {
    QSqlQuery query;
    return Select(&query, statement, values);
}

void SqliteConnections::CloseCurrentThread() {
    const QString name = NameForCurrentThread();
    if (!QSqlDatabase::contains(name))
        return;
    // The temporary handle ends with this statement, before removeDatabase, which needs all
    // handles and queries of the connection gone.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void SqliteConnections::CloseAll() {
    for (const QString& name : QSqlDatabase::connectionNames()) {
        // The hyphen keeps base "log" from also closing "log2-1". Other threads' connections are
        // included, so those threads must have finished their queries.
        if (name == m_baseName || name.startsWith(m_baseName + QLatin1Char('-'))) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}
