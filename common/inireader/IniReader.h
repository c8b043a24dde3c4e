#pragma once

#include <QMap>
#include <QString>

// Plain INI text reader. Keys are "section/name", compared case-sensitively; nothing is trimmed.
// A line holding both '[' and ']' anywhere is a section line (brackets removed); any other line
// holding '=' is an entry whose value is the text between the first and second '='.
class IniReader {
public:
    explicit IniReader(const QString& path);
    ~IniReader();

    // The value stored under the full key, or an empty text when absent.
    QString GetValue(const QString& key) const;

private:
    void Read();

    QString m_path;
    QMap<QString, QString> m_values;
};
