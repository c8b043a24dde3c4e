#pragma once

// What the system settings page tests share: a scratch installation (bin/, the skin through a link,
// Language/ with the shipped English file and a second language "Testish", User/Config.ini and
// User/admin/Config.ini) with the data store signed in as admin and its settings loaded, the
// autostart folder in a scratch XDG_CONFIG_HOME, and a stand-in main window that records what the
// page asks of it.

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "MainWindowHost.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

// The main window as the page reaches it: its close path and its backup-program slot.
class MainWindowDouble : public QObject, public MainWindowHost {
    Q_OBJECT
public:
    QStringList calls;
    void CloseMainWindow(bool restart, bool ask) override {
        calls << QStringLiteral("close %1 %2").arg(int(restart)).arg(int(ask));
    }
public slots:
    void slot_SendBackUpProgress(int command) { calls << QStringLiteral("backup %1").arg(command); }
};

class SystemPageFixture {
public:
    // The language files, once per process (the translation service lists them once).
    static bool InstallLanguages(const QString& root) {
        QDir dir(root);
        if (!dir.mkpath(QStringLiteral("bin")) || !dir.mkpath(QStringLiteral("Language")) ||
            !dir.mkpath(QStringLiteral("User")) ||
            !QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/Language/English.ini"),
                         dir.filePath(QStringLiteral("Language/English.ini"))))
            return false;
        QFile second(dir.filePath(QStringLiteral("Language/Testish.ini")));
        if (!second.open(QIODevice::WriteOnly) ||
            second.write("[Info]\nLanguage=Testish\nAuthor=Velmo\n\n[String]\nSys.OK=Okay\n") < 0)
            return false;
        second.close();
        QFile config(dir.filePath(QStringLiteral("User/Config.ini")));
        if (!config.open(QIODevice::WriteOnly) || config.write("[Basic]\nLanguage=English\n") < 0)
            return false;
        config.close();
        CInitLanguage* language = CInitLanguage::GetInstance();
        language->Init(dir.filePath(QStringLiteral("bin")));
        return language->LoadLanguage(dir.filePath(QStringLiteral("User/Config.ini")));
    }

    // Writes the two Config.ini files (the shipped ones with the given keys changed) and signs in.
    bool Install(const QMap<QString, QVariant>& global = {}, const QMap<QString, QVariant>& user = {}) {
        QDir root(m_root.path());
        if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("User/admin")) ||
            !root.mkpath(QStringLiteral("xdg")) ||
            !QFile::link(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"),
                         root.filePath(QStringLiteral("Resources"))))
            return false;
        if (!Write(QStringLiteral("User/Config.ini"), global) || !Write(QStringLiteral("User/admin/Config.ini"), user))
            return false;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("xdg"))));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        RuntimeState::GetInstance();
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("User/admin")));
        store->LoadSystemSettings();
        MainWindowHost::Install(&window);
        MainWindowLink::SetWindow(&window);
        return true;
    }
    ~SystemPageFixture() {
        MainWindowLink::SetWindow(nullptr);
        MainWindowHost::Install(nullptr);
        DataCenter::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString Path(const QString& relative) const { return m_root.filePath(relative); }
    QString AutoStartEntry() const { return Path(QStringLiteral("xdg/autostart/VelmoClient.desktop")); }

    MainWindowDouble window;

private:
    bool Write(const QString& relative, const QMap<QString, QVariant>& changes) {
        const QString target = m_root.filePath(relative);
        if (!QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/") + relative, target) ||
            !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
            return false;
        QSettings ini(target, QSettings::IniFormat);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        return ini.status() == QSettings::NoError;
    }
    QTemporaryDir m_root;
};
