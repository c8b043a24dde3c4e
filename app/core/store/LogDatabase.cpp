/*
 * Keeps each user's alarm and operation log in one SQLite file and deletes old entries from a
 * background thread. Writing, searching and purging ask TableFor for a quoted table name; an empty
 * answer means the user is not served, and the method gives up before building any SQL. Times are
 * stored as local-time text running from year down to second, so comparing the texts compares the
 * times. Open comes first, as it names the file before the purge thread starts to use the
 * connections.
 */
#include "LogDatabase.h"

#include "AppPaths.h"
#include "CommonHelpers.h"
#include "DataCenter.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const char kConnection[] = "ProcessInfo";
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
// Nine passes of the purge loop wait up to a second each and the tenth looks at the clock, so a
// test comes about every nine seconds.
const int kPassesPerTest = 10;
const uint32_t kPurgeInterval = 86400;

// Counterpart of TimeText: both work in local time and keep the low 32 bits of the seconds.
int64_t ParseTime(const QVariant& text) {
    return QDateTime::fromString(text.toString(), QLatin1String(kTimeFormat)).toSecsSinceEpoch() & 0xffffffffLL;
}

QString CurrentUser() {
    return DataCenter::GetInstance()->GetCurrentUserName();
}

} // namespace

LogDatabase::LogDatabase() : m_db(QLatin1String(kConnection)) {
    m_purgeThread.SetThreadFunc(&LogDatabase::PurgeThread, this);
}

// The purge thread has to end before the connections close, since Purge runs its statements on
// them.
LogDatabase::~LogDatabase() {
    Stop();
    Close();
}

// A table name cannot be a bound parameter, so names are checked here before they enter the
// statement text. The pattern needs at least one character, so an empty name fails.
bool LogDatabase::IsValidTableUser(const QString& userName) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]+$"));
    return pattern.match(userName).hasMatch();
}

QString LogDatabase::TimeText(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds & 0xffffffffLL).toString(QLatin1String(kTimeFormat));
}

QString LogDatabase::FileName() const {
    return m_db.FileName();
}

bool LogDatabase::Open() {
    const QString folder = AppPaths::GlobalUserFolder();
    m_db.SetFileName(folder.isEmpty() ? QString() : folder + QStringLiteral("/ProcessInfo.db"));
    const bool opened = m_db.CheckReadable();
    Start();
    return opened;
}

QString LogDatabase::TableFor(const QString& userName, const char* suffix) const {
    const QString current = CurrentUser();
    const QString user = userName.isEmpty() ? current : userName.toLower();
    if (!IsValidTableUser(user))
        return QString();
    // Only the system manager may read another user's log.
    if (user != current && !DataCenter::GetInstance()->IsAdmin())
        return QString();
    // User "anna" with suffix "alarm" gives "annaalarm", double quotes included; the quotes also
    // allow a name that starts with a digit.
    return QStringLiteral("\"%1%2\"").arg(user, QLatin1String(suffix));
}

// There is no IF NOT EXISTS: when the tables are already there, both statements fail, the results
// are ignored and the stored rows stay.
void LogDatabase::CreateTables() {
    const QString alarm = TableFor(QString(), "alarm");
    const QString operation = TableFor(QString(), "operater");
    if (alarm.isEmpty())
        return;
    m_db.Exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, channelNo "
                             "INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)")
                  .arg(alarm),
              {});
    m_db.Exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, description "
                             "VARCHAR(256) NOT NULL)")
                  .arg(operation),
              {});
}

bool LogDatabase::InsertAlarm(NoticeRecord record) {
    const QString table = TableFor(QString(), "alarm");
    if (table.isEmpty())
        return false;
    return m_db.Exec(QStringLiteral("INSERT INTO %1(devID,channelNo,alarmType,receiveTime)VALUES(?,?,?,?)").arg(table),
                     {record.deviceId, uint(record.channel), uint(record.noticeType), TimeText(record.time)});
}

bool LogDatabase::DeleteAlarmsOfDevice(int32_t deviceId) {
    const QString table = TableFor(QString(), "alarm");
    if (table.isEmpty())
        return false;
    return m_db.Exec(QStringLiteral("DELETE from %1 where devID=?").arg(table), {deviceId});
}

// Each condition added to the text appends its value at once, so the values keep the order of the
// question marks. Device 3, channel 2 and alarm type 1 bind start, end, 1, 3, 2 and the row limit.
int32_t LogDatabase::QueryAlarms(const AlarmLogQuery& q) {
    if (!q.results || q.deviceId < 0)
        return -1;
    const QString table = TableFor(q.userName, "alarm");
    if (table.isEmpty())
        return -1;
    QString statement = QStringLiteral("SELECT devID, channelNo, alarmType, receiveTime from %1 where receiveTime>=? "
                                       "and receiveTime <? and alarmType = ?")
                            .arg(table);
    QVariantList values{TimeText(q.startTime), TimeText(q.endTime), q.alarmType};
    // Device 0 searches all devices, and the channel is then ignored.
    if (q.deviceId > 0) {
        statement += QStringLiteral(" and devID=?");
        values << q.deviceId;
        // Alarm types 4, 5 and 7 disregard the channel: channel 2 with type 4 still returns the
        // device's rows of every channel.
        const bool anyChannel = q.channel == -1 || q.alarmType == 4 || q.alarmType == 5 || q.alarmType == 7;
        if (!anyChannel) {
            statement += QStringLiteral(" and channelNo=?");
            values << q.channel;
        }
    }
    // Ids grow with each insert, so a result cut by the limit holds the earliest inserted matches.
    statement += QStringLiteral(" order by id limit ?");
    values << q.rowLimit;

    QSqlQuery query;
    if (!m_db.Select(&query, statement, values))
        return -1;
    int32_t rows = 0;
    // SQLite reads a negative limit as no limit; the test on rows then keeps the loop from writing
    // to results at all.
    while (rows < q.rowLimit && query.next()) {
        NoticeRecord& r = q.results[rows++];
        r.deviceId = query.value(0).toInt();
        r.channel = uint8_t(query.value(1).toUInt());
        r.noticeType = uint8_t(query.value(2).toUInt());
        r.time = ParseTime(query.value(3));
    }
    return rows;
}

bool LogDatabase::InsertOperation(OperationLogEntry entry) {
    const QString table = TableFor(QString(), "operater");
    if (table.isEmpty() || !entry.record)
        return false;
    // The entry is a copy, so ending the text here leaves the caller's buffer alone and bounds
    // what fromUtf8 reads.
    entry.text[sizeof entry.text - 1] = '\0';
    return m_db.Exec(QStringLiteral("INSERT INTO %1(receiveTime , description)VALUES(?,?)").arg(table),
                     {TimeText(entry.record->time), QString::fromUtf8(entry.text)});
}

int32_t LogDatabase::QueryOperations(const OperationLogQuery& q) {
    if (!q.results)
        return -1;
    const QString table = TableFor(q.userName, "operater");
    if (table.isEmpty())
        return -1;
    QSqlQuery query;
    if (!m_db.Select(&query,
                     QStringLiteral("SELECT receiveTime, description from %1 where receiveTime>=? and receiveTime <? "
                                    "order by id limit ?")
                         .arg(table),
                     {TimeText(q.startTime), TimeText(q.endTime), q.rowLimit}))
        return -1;
    int32_t rows = 0;
    while (rows < q.rowLimit && query.next()) {
        OperationLogEntry& e = q.results[rows++];
        // Each slot brings its own record pointer; where it is null the time is dropped and the
        // text is still filled.
        if (e.record)
            e.record->time = ParseTime(query.value(0));
        CopyTextField(e.text, sizeof e.text, query.value(1).toString());
    }
    return rows;
}

// The name is not resolved through TableFor, so an empty one drops nothing instead of meaning the
// signed-in user.
void LogDatabase::DropTables(const QString& userName) {
    const QString user = userName.toLower();
    if (!IsValidTableUser(user))
        return;
    m_db.Exec(QStringLiteral("DROP TABLE \"%1alarm\"").arg(user), {});
    m_db.Exec(QStringLiteral("DROP TABLE \"%1operater\"").arg(user), {});
}

// The cutoff itself is deleted too: at noon on the 11th with 10 days, entries up to and including
// noon on the 1st go.
void LogDatabase::Purge(const QDateTime& now, int alarmDays, int systemDays) {
    const QString alarm = TableFor(QString(), "alarm");
    const QString operation = TableFor(QString(), "operater");
    if (alarm.isEmpty())
        return;
    const QString fmt = QLatin1String(kTimeFormat);
    m_db.Exec(QStringLiteral("DELETE from %1 where receiveTime<=?").arg(operation),
              {now.addDays(-systemDays).toString(fmt)});
    m_db.Exec(QStringLiteral("DELETE from %1 where receiveTime<=?").arg(alarm),
              {now.addDays(-alarmDays).toString(fmt)});
}

void LogDatabase::Start() {
    if (m_purgeThread.isRunning())
        return;
    // Stop leaves the flag set; without clearing it first the new thread would leave its loop at
    // once.
    m_purgeStop = false;
    m_purgeThread.start();
}

void LogDatabase::Stop() {
    {
        // Setting the flag under the mutex keeps it from falling between the loop's test and its
        // wait, where the notification would be lost.
        std::lock_guard<std::mutex> locker(m_wakeMutex);
        m_purgeStop = true;
    }
    m_wake.notify_all();
    m_purgeThread.wait();
    std::lock_guard<std::mutex> ended(m_wakeMutex); // pairs with the thread's last hold
}

void LogDatabase::Close() {
    m_db.CloseAll();
}

void LogDatabase::SetKeepDays(int alarmDays, int systemDays) {
    m_alarmKeepDays = alarmDays;
    m_systemKeepDays = systemDays;
}

int LogDatabase::PurgeThread(void* context) {
    static_cast<LogDatabase*>(context)->PurgeLoop();
    return 0;
}

void LogDatabase::PurgeLoop() {
    int pass = 0;
    while (!m_purgeStop) {
        if (++pass < kPassesPerTest) {
            std::unique_lock<std::mutex> locker(m_wakeMutex);
            m_wake.wait_for(locker, std::chrono::seconds(1), [this] { return m_purgeStop.load(); });
            continue;
        }
        pass = 0;
        const QDateTime now = QDateTime::currentDateTime();
        const uint32_t seconds = uint32_t(now.toSecsSinceEpoch());
        // The first test purges because m_lastPurge starts at 0. The subtraction is unsigned, so a
        // clock set back also purges: 900 after 1000 gives 4294967196. The value outlives Stop and
        // Start, so a restart alone brings no second purge that day.
        if (seconds - m_lastPurge <= kPurgeInterval)
            continue;
        Purge(now, m_alarmKeepDays.load(), m_systemKeepDays.load());
        m_lastPurge = seconds;
    }
    // This thread's connection goes with it.
    m_db.CloseCurrentThread();
    std::lock_guard<std::mutex> ended(m_wakeMutex);
}
