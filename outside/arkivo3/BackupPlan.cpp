/*
 * Fills the plan by streaming two XML files through one walker, which checks size, root and syntax
 * and hands each element below the root to the loader's callback. Channels come first, and a
 * failure there leaves the periods file unopened.
 */
#include "BackupPlan.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
// A plan file larger than this is not a plan.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

int IntAttribute(const QXmlStreamReader& xml, const char* name) {
    // A missing or non-numeric attribute gives 0, so a Week without WeekNo counts as week 0.
    return xml.attributes().value(QLatin1String(name)).toInt();
}

// Walks the elements of a file, calling visit for each start element; false with error set when
// the file cannot be read or does not parse, or its root is not root.
template <class Visit> bool ReadElements(const QString& path, const char* root, QString* error, Visit visit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        *error = QStringLiteral("%1 is too large").arg(path);
        return false;
    }
    QXmlStreamReader xml(&file);
    bool rootSeen = false;
    // A syntax error makes atEnd true as well, so hasError is asked after the loop; visit may
    // already have been called by then.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!rootSeen) {
            // Only the first start element is compared, and visit never gets it.
            if (xml.name() != QLatin1String(root)) {
                *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(root));
                return false;
            }
            rootSeen = true;
            continue;
        }
        visit(xml);
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1: %2").arg(path, xml.errorString());
        return false;
    }
    if (!rootSeen) {
        *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(root));
        return false;
    }
    return true;
}
} // namespace

bool BackupPlan::Load(const QString& userFolder) {
    m_channels.clear();
    m_periods.clear();
    m_error.clear();
    return LoadChannels(userFolder + QStringLiteral("/backup.xml")) &&
           LoadPeriods(userFolder + QStringLiteral("/backupPeriod.xml"));
}

QString BackupPlan::Summary() const {
    return QStringLiteral("%1 channels, %2 periods").arg(m_channels.size()).arg(m_periods.size());
}

bool BackupPlan::LoadChannels(const QString& file) {
    return ReadElements(file, "BackupManager", &m_error, [this](const QXmlStreamReader& xml) {
        if (xml.name() == QLatin1String("Channel"))
            m_channels.append(
                {IntAttribute(xml, "DevID"), IntAttribute(xml, "ChannelNo"), IntAttribute(xml, "channeltype")});
    });
}

bool BackupPlan::LoadPeriods(const QString& file) {
    // The walker passes no parent element, so the last Week met is remembered: WeekNo 2 followed
    // by a Period from 3600 to 7200 appends {2, 3600, 7200}. While this is still -1, periods are
    // skipped.
    int weekNo = -1;
    return ReadElements(file, "BackupManager", &m_error, [this, &weekNo](const QXmlStreamReader& xml) {
        if (xml.name() == QLatin1String("Week"))
            weekNo = IntAttribute(xml, "WeekNo");
        else if (xml.name() == QLatin1String("Period") && weekNo >= 0)
            m_periods.append({weekNo, IntAttribute(xml, "StartTime"), IntAttribute(xml, "EndTime")});
    });
}
