/*
 * Reads an INI-style file once, at construction, into a map from section and key to value; lookups
 * then use only the map.
 */
#include "IniReader.h"

#include <QFile>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

IniReader::IniReader(const QString& path) : m_path(path) {
    Read();
}

IniReader::~IniReader() = default;

QString IniReader::GetValue(const QString& key) const {
    return m_values.value(key);
}

void IniReader::Read() {
    // An empty path or a file that cannot be opened leaves the map empty, so every lookup gives an
    // empty string.
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    // Decoded with the process's locale codec at the time of reading; a byte-order mark wins.
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForLocale());
    QString section;
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            line.remove(QLatin1Char('['));
            line.remove(QLatin1Char(']'));
            section = line;
            continue;
        }
        if (!line.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
        const QString value = parts.size() > 1 ? parts.at(1) : QString();
        // A key ahead of any section gets an empty section name: "port=80" there is found as
        // "/port". Spaces around the equals sign stay part of key and value.
        m_values.insert(section + QLatin1Char('/') + parts.at(0), value);
    }
}
