/*
 * Checks the alarm and operation logs that DataCenter keeps in an SQLite file, with two tables for
 * each user. The fixture signs in, opens the file and creates the tables; Alarm and Operation then
 * insert rows at times around base, and Alarms runs a search that gives the number of rows, or -1
 * when it is refused or fails. Calls go to the tables of the current user, so SignIn decides where
 * the following inserts and searches land. The later tests use the file from several threads and
 * open files of different content.
 */
#include "LogDatabase.h"
#include "AppPaths.h"
#include "DataCenter.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

namespace {

// Log times are seconds since the epoch, so a day is 24 * 60 * 60. Around a clock change this can
// differ from QDateTime::addDays, which keeps the local time of day.
const int64_t kDay = 86400;

// A log database in a temporary installation, signed in as the given user.
class LogDatabaseTest : public ::testing::Test {
protected:
    // LoadAll is not called, so opening the file and creating the tables is done here by hand. The
    // program folder has to be set before that, as the database is placed in the User folder
    // beside it.
    void SetUp() override {
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        SignIn(QStringLiteral("admin"));
        db = DataCenter::GetInstance()->GetLogDatabase();
        ASSERT_TRUE(db->Open());
        db->CreateTables();
        // A fixed local noon keeps the results independent of the day the tests run.
        base = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)).toSecsSinceEpoch();
    }
    void TearDown() override {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    // Changes only the current user. A user new to the file has no tables until CreateTables is
    // called.
    void SignIn(const QString& user) {
        DataCenter::GetInstance()->SetCurrentUser(user, root.filePath(QStringLiteral("User/") + user));
    }
    // Channel and type are stored in eight bits, so only 0 to 255 come back unchanged. The -1 for
    // "no channel" belongs to searches and not to records.
    bool Alarm(int device, int channel, int type, int64_t time) {
        NoticeRecord r;
        r.deviceId = device;
        r.channel = uint8_t(channel);
        r.noticeType = uint8_t(type);
        r.time = time;
        return db->InsertAlarm(r);
    }
    // The entry only points to its record, so the local record has to live until the insert
    // returns.
    bool Operation(const char* text, int64_t time) {
        NoticeRecord r;
        r.noticeType = 10;
        r.time = time;
        OperationLogEntry e;
        e.record = &r;
        std::strncpy(e.text, text, sizeof e.text - 1);
        return db->InsertOperation(e);
    }
    // The query is taken by value, so filling in the array and the limit does not change the
    // caller's copy. The default limit of 50 equals the size of the local array. A caller with a
    // shorter array sets its own rowLimit or picks a range that matches fewer rows.
    int Alarms(AlarmLogQuery q, NoticeRecord* out = nullptr) {
        NoticeRecord local[50];
        q.results = out ? out : local;
        if (q.rowLimit == 0)
            q.rowLimit = 50;
        return db->QueryAlarms(q);
    }
    // Fills in the conditions only; results and rowLimit are left for Alarms or the test to set.
    AlarmLogQuery Range(int device, int channel, int type, int64_t start, int64_t end) {
        AlarmLogQuery q;
        q.deviceId = device;
        q.channel = channel;
        q.alarmType = type;
        q.startTime = start;
        q.endTime = end;
        return q;
    }

    QTemporaryDir root;
    // Belongs to DataCenter, so it must not be used after ReleaseInstance.
    LogDatabase* db = nullptr;
    int64_t base = 0;
};

} // namespace

TEST_F(LogDatabaseTest, AlarmSearchChoosesItsConditions) {
    ASSERT_TRUE(Alarm(3, 1, 1, base));
    ASSERT_TRUE(Alarm(3, 2, 1, base + 10));
    ASSERT_TRUE(Alarm(4, 1, 1, base + 20));
    ASSERT_TRUE(Alarm(3, 1, 4, base + 30));
    ASSERT_TRUE(Alarm(3, 9, 4, base + 40));
    // Three rows have type 1 and two have type 4. Device 3 with channel 1 and type 4 finds both
    // rows at +30 and +40, although the second has channel 9. The window from +10 to +20 takes the
    // row at +10 and leaves the one at +20. A reversed window is merely empty, while a negative
    // device is an error.
    const struct {
        const char* what;
        AlarmLogQuery q;
        int rows;
    } cases[] = {
        {"device 0 ignores device and channel", Range(0, 7, 1, base, base + 100), 3},
        {"channel -1 ignores the channel", Range(3, -1, 1, base, base + 100), 2},
        {"device and channel", Range(3, 2, 1, base, base + 100), 1},
        {"type 4 ignores the channel", Range(3, 1, 4, base, base + 100), 2},
        {"start inclusive, end exclusive", Range(0, -1, 1, base + 10, base + 20), 1},
        {"start after end", Range(0, -1, 1, base + 50, base), 0},
        {"negative device", Range(-1, -1, 1, base, base + 100), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Alarms(c.q), c.rows) << c.what;

    NoticeRecord out[2];
    AlarmLogQuery limited = Range(0, -1, 1, base, base + 100);
    // Three rows match, and the limit keeps the two earliest: base on channel 1 and base + 10 on
    // channel 2.
    limited.rowLimit = 2;
    ASSERT_EQ(Alarms(limited, out), 2);
    EXPECT_EQ(out[0].time, base);
    EXPECT_EQ(out[0].channel, 1);
    EXPECT_EQ(out[1].channel, 2);
    EXPECT_EQ(out[1].deviceId, 3);
    AlarmLogQuery noArray = Range(0, -1, 1, base, base + 100);
    // Calls the database directly, because Alarms would supply an array.
    EXPECT_EQ(db->QueryAlarms(noArray), -1);

    EXPECT_TRUE(db->DeleteAlarmsOfDevice(3));
    // Of the three rows of type 1, only the one of device 4 is left.
    EXPECT_EQ(Alarms(Range(0, -1, 1, base, base + 100)), 1);
}

TEST_F(LogDatabaseTest, OperationsKeepQuotesAndSearchInOrder) {
    // Both kinds of quotes and a whole SQL statement have to come back unchanged, which holds only
    // if the text reaches the database as data and not as part of a statement.
    const char* texts[] = {"Added device 'Gate'", "Removed \"Yard\"; DROP TABLE adminalarm; --", "Renamed group"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Operation(texts[i], base + i));
    NoticeRecord records[3];
    OperationLogEntry entries[3];
    // The search writes times through these pointers, so each entry needs a record of its own
    // before the call.
    for (int i = 0; i < 3; ++i)
        entries[i].record = &records[i];
    OperationLogQuery q;
    q.startTime = base;
    q.endTime = base + 3;
    q.results = entries;
    q.rowLimit = 3;
    ASSERT_EQ(db->QueryOperations(q), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(entries[i].text, texts[i]);
        EXPECT_EQ(records[i].time, base + i);
    }
    EXPECT_EQ(Alarms(Range(0, -1, 1, 0, base + kDay)), 0); // the alarm table is still there
    q.results = nullptr;
    EXPECT_EQ(db->QueryOperations(q), -1);
}

TEST_F(LogDatabaseTest, PurgeByAgeWithAnInclusiveBoundary) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(base);
    ASSERT_TRUE(Alarm(1, 0, 0, base - 11 * kDay));
    ASSERT_TRUE(Alarm(1, 0, 0, now.addDays(-10).toSecsSinceEpoch()));
    ASSERT_TRUE(Alarm(1, 0, 0, now.addDays(-10).toSecsSinceEpoch() + 1));
    ASSERT_TRUE(Operation("old", now.addDays(-3).toSecsSinceEpoch()));
    ASSERT_TRUE(Operation("new", now.addDays(-2).toSecsSinceEpoch()));
    // Alarms are kept for 10 days and operations for 3. An alarm exactly 10 days old goes and one
    // a second younger stays; likewise the operation of exactly 3 days goes and the one of 2 days
    // stays.
    db->Purge(now, 10, 3);
    NoticeRecord out[5];
    ASSERT_EQ(Alarms(Range(0, -1, 0, 0, base), out), 1);
    EXPECT_EQ(out[0].time, now.addDays(-10).toSecsSinceEpoch() + 1);
    NoticeRecord r[2];
    OperationLogEntry e[2] = {{&r[0], {}}, {&r[1], {}}};
    OperationLogQuery q;
    q.startTime = 0;
    q.endTime = base;
    q.results = e;
    q.rowLimit = 2;
    ASSERT_EQ(db->QueryOperations(q), 1);
    EXPECT_STREQ(e[0].text, "new");
}

TEST_F(LogDatabaseTest, UsersTablesAndHostileNames) {
    ASSERT_TRUE(Alarm(1, 0, 0, base));
    SignIn(QStringLiteral("mary"));
    db->CreateTables();
    // Mary gets two rows where admin has one, so the count tells whose table a search has read.
    ASSERT_TRUE(Alarm(2, 0, 0, base));
    ASSERT_TRUE(Alarm(2, 0, 0, base + 1));
    // A later sign-in keeps the data.
    db->CreateTables();
    EXPECT_EQ(Alarms(Range(0, -1, 0, base, base + 10)), 2);

    // Mary cannot read the system manager's log; the system manager can read hers.
    AlarmLogQuery other = Range(0, -1, 0, base, base + 10);
    other.userName = QStringLiteral("admin");
    EXPECT_EQ(Alarms(other), -1);
    SignIn(QStringLiteral("admin"));
    other.userName = QStringLiteral("mary");
    EXPECT_EQ(Alarms(other), 2);

    // Hostile names are refused and drop nothing.
    for (const char* name : {"admin\"; DROP TABLE maryalarm; --", "mary alarm", "../x", ""}) {
        db->DropTables(QString::fromUtf8(name));
        other.userName = QString::fromUtf8(name);
        // An empty userName selects the current user's own table, so -1 is expected only for the
        // other names.
        if (*name) {
            EXPECT_EQ(Alarms(other), -1) << name;
        }
    }
    other.userName = QStringLiteral("mary");
    EXPECT_EQ(Alarms(other), 2);
    // A user whose name is refused gets no tables, so the insert below has nowhere to go and
    // fails.
    SignIn(QStringLiteral("bad name"));
    db->CreateTables();
    EXPECT_FALSE(Alarm(1, 0, 0, base));
    SignIn(QStringLiteral("admin"));

    // Dropping a user removes exactly that user's tables.
    db->DropTables(QStringLiteral("mary"));
    // A dropped table gives -1, where an empty one would give 0.
    EXPECT_EQ(Alarms(other), -1);
    EXPECT_EQ(Alarms(Range(0, -1, 0, base, base + 10)), 1);
    QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    file.setDatabaseName(root.filePath(QStringLiteral("User/ProcessInfo.db")));
    ASSERT_TRUE(file.open());
    QStringList tables = file.tables();
    tables.sort();
    // SQLite makes sqlite_sequence itself for AUTOINCREMENT columns and keeps it when the tables
    // using it are dropped.
    EXPECT_EQ(tables, (QStringList{QStringLiteral("adminalarm"), QStringLiteral("adminoperater"),
                                   QStringLiteral("sqlite_sequence")}));
    file.close();
    // Lets go of the connection first, because removeDatabase warns while an object still refers
    // to it.
    file = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// The purge thread and the user-interface thread use the file at once, each on its own connection.
TEST_F(LogDatabaseTest, PurgeFromAnotherThreadWhileWriting) {
    // The limit lies 10 days before base, so no purge may take a new alarm and all 50 have to be
    // there at the end. The inserts must succeed even when they meet a purge on the same file.
    std::thread purge([this] {
        for (int i = 0; i < 50; ++i)
            db->Purge(QDateTime::fromSecsSinceEpoch(base), 10, 10);
    });
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Alarm(1, 0, 0, base + i));
    purge.join();
    EXPECT_EQ(Alarms(Range(0, -1, 0, base, base + 100)), 50);
}

// Every thread works on its own connection, and no thread touches another's: a writer that ended,
// one still running while the database closes (as at a restart), and the closing thread itself.
TEST_F(LogDatabaseTest, NoThreadTouchesAnothersConnection) {
    // Static, because a message handler is a plain function pointer and its lambda can capture
    // nothing. The list outlives the test, so it is cleared at the start.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("QSqlDatabase")))
                warnings << text;
        });
    const auto names = [] {
        QStringList list = QSqlDatabase::connectionNames();
        list.sort();
        return list;
    };
    // Holds the connection that SetUp opened on this thread; the list has to be the same again
    // once the writer has ended.
    const QStringList before = names();
    std::thread ended([this] { EXPECT_TRUE(Alarm(1, 0, 0, base)); });
    ended.join();
    // The ended writer's connection went with it.
    EXPECT_EQ(names(), before);
    // The two promises fix the order: the writer inserts, this thread closes the database, and
    // only then may the writer end. Close therefore runs while the other thread still has a
    // connection.
    std::promise<void> closed;
    std::promise<void> wrote;
    std::thread running([&] {
        EXPECT_TRUE(Alarm(2, 0, 0, base));
        wrote.set_value();
        closed.get_future().wait();
    });
    wrote.get_future().wait();
    db->Stop();
    db->Close();
    closed.set_value();
    running.join();
    // Checked after the join, because the writer's connection goes when its thread ends and not
    // when this thread calls Close.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    // Opened again, as the next sign-in does, the file holds both entries.
    ASSERT_TRUE(db->Open());
    EXPECT_EQ(Alarms(Range(0, -1, 0, base, base + 100)), 2);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join('\n'));
}

// SQLite opens a file lazily: a file that is no database is found out at Open, not later.
TEST(LogDatabaseOpenTest, OpenReadsTheFile) {
    const struct {
        const char* name;
        const char* content; // null: no file
        bool opens;
    } cases[] = {{"no file", nullptr, true}, {"empty file", "", true}, {"text", "not a database\n", false}};
    for (const auto& c : cases) {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        const QString file = root.filePath(QStringLiteral("User/ProcessInfo.db"));
        // A null content creates no file, while "" creates one of zero bytes, which SQLite takes
        // as a new database. The text is repeated to 1500 bytes, longer than the 100-byte header
        // of an SQLite file. The QFile closes at the end of this block, so the bytes are on disk
        // before Open.
        if (c.content) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(c.content).repeated(100));
        }
        DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("User/admin")));
        EXPECT_EQ(DataCenter::GetInstance()->GetLogDatabase()->Open(), c.opens) << c.name;
        // Released in every round, so the next one opens the file of its own temporary folder.
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
}
