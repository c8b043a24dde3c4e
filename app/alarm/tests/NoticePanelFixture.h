#pragma once

// What the notice panel tests share: the scratch installation of the device-tree tests with its log
// database (User/ProcessInfo.db) open for the signed-in user, a stand-in for the main window's poll
// thread that takes pool records and emits the two notice signals from its own thread, and a look
// into the log tables.

#include "CInitLanguage.h"
#include "DeviceTreeFixture.h"
#include "NoticeRecord.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <thread>
#include <vector>

// Texts the notice tests expect: a translation, and a time in local time as "hh:mm:ss" and as
// "yyyy-MM-dd hh:mm:ss".
inline QString D(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key));
}
inline QString Hms(int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss"));
}
inline QString FullTime(int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Emits the main window's notice signals; Post runs on a thread of its own, as the poll thread does.
class NoticeSource : public QObject {
    Q_OBJECT
public:
    struct Notice {
        int device = 0;
        int channel = 0;
        int kind = 0;
        int64_t time = 0;
        QString text;        // operation entries (kind 10)
        uint32_t starts = 1; // the like alarm starts the notice stands for
    };

    // Takes a pool record for each notice and emits its signal, all on a worker thread; the ids
    // in order.
    QList<uint32_t> Post(const QList<Notice>& notices) {
        QList<uint32_t> ids;
        std::thread poll([&] {
            for (const Notice& n : notices) {
                NoticeRecord fields;
                fields.deviceId = n.device;
                fields.channel = uint8_t(n.channel);
                fields.noticeType = uint8_t(n.kind);
                fields.time = n.time;
                fields.starts = n.starts;
                const uint32_t id = RuntimeState::GetInstance()->AllocNoticeRecord(fields)->noticeId;
                ids.append(id);
                if (n.kind == kOperationNoticeKind)
                    emit sig_InsertOperateInfo(long(id), n.text);
                else
                    emit sig_InsertAlarmInfo(long(id));
            }
        });
        poll.join();
        return ids;
    }

signals:
    void sig_InsertAlarmInfo(long noticeId);
    void sig_InsertOperateInfo(long noticeId, QString text);
};

class NoticePanelFixture {
public:
    // Signs in as the user over the device-tree data and opens the log database.
    bool Install(const QString& user = QStringLiteral("admin")) {
        if (!m_tree.Install(kDeviceTreeData))
            return false;
        if (user != QStringLiteral("admin")) {
            QDir(m_tree.Path(QStringLiteral("User"))).mkpath(user);
            DataCenter::GetInstance()->SetCurrentUser(user, m_tree.Path(QStringLiteral("User/") + user));
        }
        LogDatabase* log = DataCenter::GetInstance()->GetLogDatabase();
        if (!log->Open())
            return false;
        // No purge during a test: it would delete the entries of past days the tests write.
        log->Stop();
        log->CreateTables();
        TipsDlg::SetTestAnswer(1);
        return true;
    }
    ~NoticePanelFixture() {
        TipsDlg::ClearTestAnswer();
        DataCenter::GetInstance()->GetLogDatabase()->Close();
    }
    QString Path(const QString& relative) const { return m_tree.Path(relative); }

    // Every row of a log table as the statement's columns joined by '|', in id order.
    QStringList Rows(const QString& statement) const {
        QStringList rows;
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("notice-check"));
            file.setDatabaseName(m_tree.Path(QStringLiteral("User/ProcessInfo.db")));
            if (file.open()) {
                QSqlQuery query(file);
                if (query.exec(statement)) {
                    while (query.next()) {
                        QStringList values;
                        for (int i = 0; i < query.record().count(); ++i)
                            values << query.value(i).toString();
                        rows << values.join(QLatin1Char('|'));
                    }
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("notice-check"));
        return rows;
    }

private:
    DeviceTreeFixture m_tree;
};

// Captures the prompts TipsDlg's test seam writes to the debug output, in order.
class PromptCapture {
public:
    PromptCapture() {
        s_prompts.clear();
        m_previous = qInstallMessageHandler(&PromptCapture::Handler);
    }
    ~PromptCapture() { qInstallMessageHandler(m_previous); }
    QStringList Take() {
        const QStringList taken = s_prompts;
        s_prompts.clear();
        return taken;
    }

private:
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.startsWith(QLatin1String("TipsDlg: ")))
            s_prompts << message.section(QStringLiteral(": "), 2, -1);
    }
    static inline QStringList s_prompts;
    QtMessageHandler m_previous = nullptr;
};
