#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryFile>

#include <memory>

// Changes keys of an INI settings file so that a write that fails on the way (a full disk) is
// reported and leaves the file whole. The settings class does not see a write error that comes
// with its last flush and would put a cut file in place; so the keys are written into a copy
// beside the file, the copy is read back and compared, and only a complete copy replaces the file.
class IniFileUpdate {
public:
    explicit IniFileUpdate(const QString& path);
    ~IniFileUpdate();
    IniFileUpdate(const IniFileUpdate&) = delete;
    IniFileUpdate& operator=(const IniFileUpdate&) = delete;

    // The file's keys, to read and change; written by Commit.
    QSettings& Settings() { return *m_settings; }
    // Writes the changed keys and puts them in place of the file. False, the file unchanged, when
    // any step failed.
    bool Commit();

private:
    // The copy's keys as a fresh read of its text gives them equal what was set.
    bool CopyReadsBack(const QMap<QString, QString>& expected) const;

    QString m_path;
    QTemporaryFile m_copy;
    bool m_copied = false;
    std::unique_ptr<QSettings> m_settings;
};
