#pragma once

#include <QList>
#include <QString>

// The recording plan the backup program works from: the channels of backup.xml and the weekly
// periods of backupPeriod.xml in the user's folder. Read with a streaming reader, so a damaged or
// hostile file gives an error text and never more than it holds.
class BackupPlan {
public:
    struct Channel {
        int devId = 0;
        int channelNo = 0;
        int type = 0;
    };
    struct Period {
        int weekNo = 0;
        int start = 0; // seconds since midnight
        int end = 0;
    };

    // Reads both files of the folder; false, with the reason in Error(), when either is missing or
    // not a plan. What was read before the error stays.
    bool Load(const QString& userFolder);

    const QList<Channel>& Channels() const { return m_channels; }
    const QList<Period>& Periods() const { return m_periods; }
    QString Error() const { return m_error; }
    // "<n> channels, <m> periods".
    QString Summary() const;

private:
    bool LoadChannels(const QString& file);
    bool LoadPeriods(const QString& file);

    QList<Channel> m_channels;
    QList<Period> m_periods;
    QString m_error;
};
