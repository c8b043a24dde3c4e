#include "SqliteConnections.h"

#include <QDebug>
#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <atomic>

SqliteConnections::SqliteConnections(const QString& baseName)
    : m_baseName(baseName), m_owner(QThread::currentThread()) {}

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
    thread_local const quint64 t_thread = ++s_threads;
    return QStringLiteral("%1-%2").arg(m_baseName).arg(t_thread);
}

namespace {

// The connections a thread other than the owner made; they are closed by that thread as it ends,
// since a connection may be used and closed only in the thread that made it.
struct ThreadConnections {
    QStringList names;
    ~ThreadConnections() {
        for (const QString& name : qAsConst(names)) {
            if (!QSqlDatabase::contains(name))
                continue;
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local ThreadConnections t_connections;

} // namespace

QSqlDatabase SqliteConnections::Get() {
    const QString name = NameForCurrentThread();
    const bool known = QSqlDatabase::contains(name);
    QSqlDatabase db =
        known ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!known && name != m_baseName && !t_connections.names.contains(name))
        t_connections.names << name;
    if (!db.isOpen()) {
        db.setDatabaseName(FileName());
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
    for (const QVariant& v : values)
        query->addBindValue(v);
    const bool ok = query->exec();
    if (!ok)
        qDebug() << "statement failed:" << query->lastError().text();
    return ok;
}

bool SqliteConnections::CheckReadable() {
    QSqlQuery query;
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
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void SqliteConnections::CloseAll() {
    CloseCurrentThread();
    // Threads still running lose their connections without this thread touching them: the
    // registry lets them go, and each is closed when its last user lets go of it.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name == m_baseName || name.startsWith(m_baseName + QLatin1Char('-')))
            QSqlDatabase::removeDatabase(name);
    }
}
