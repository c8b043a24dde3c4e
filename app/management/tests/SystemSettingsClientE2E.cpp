// The system settings page of the whole client program on a private X server: with a second
// language file "Testish" in ../Language, admin signs in, opens the system tab, chooses Testish and
// confirms with OK; the restart question lists the language change, and on OK the client stores
// Basic/Language, has its backup program quit, ends with the restart code and starts itself again
// once with "-Auto", and the login dialog of the new copy speaks Testish. The minimum free space
// shows the megabytes Config.ini holds, a figure that is no whole number of gigabytes, and keeps
// it. Captures of the page stay in captures/.
#include "ClientProgramFixture.h"

namespace {

// The Testish texts the test looks for, beside keys it leaves untranslated.
const char kTestish[] = "[Info]\nLanguage=Testish\nAuthor=Velmo\n\n[String]\n"
                        "Login.OK=Testish Enter\nSys.Basic Setting=Testish Basics\n";

} // namespace

class SystemSettingsClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT

    QTemporaryDir m_xdg;
    static constexpr int kMinimumMiB = 1536;

    static const Window* Main(const Watch& w) { return w.Find(QStringLiteral("CMainWidget")); }
    static QString English(const char* key) {
        QSettings english(QStringLiteral(VELMO_INSTALLTREE_DIR "/Language/English.ini"), QSettings::IniFormat);
        return english.value(QStringLiteral("String/") + QLatin1String(key)).toString();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error, true), qPrintable(error));
        // A language folder of its own: the shipped file and Testish.
        const QDir root(m_root.path());
        QVERIFY(QFile::remove(root.filePath(QStringLiteral("Language"))));
        QVERIFY(root.mkpath(QStringLiteral("Language")));
        QVERIFY(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/Language/English.ini"),
                            root.filePath(QStringLiteral("Language/English.ini"))));
        QFile testish(root.filePath(QStringLiteral("Language/Testish.ini")));
        QVERIFY(testish.open(QIODevice::WriteOnly));
        QVERIFY(testish.write(kTestish) > 0);
        testish.close();
        // The recording settings as an earlier OK left them: this OK changes only the language.
        QSettings user(Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Storage/MiniLimitSpace"), kMinimumMiB);
        user.sync();
        QCOMPARE(user.status(), QSettings::NoError);
        // The client's autostart entry goes to a scratch configuration folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg.path()));
        QVERIFY(StartClient(false));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
        qunsetenv("XDG_CONFIG_HOME");
    }

    void adminSignsIn() { SignIn(QStringLiteral("admin"), QString(), QString(), QStringLiteral("settings_first")); }

    void languageChosenOnTheSystemPage() {
        Click(Main(Ask()), QStringLiteral("tabpage_SystemManage"));
        QVERIFY(!QTest::currentTestFailed());
        Watch w = AskUntil([](const Watch& seen) {
            const Window* main = Main(seen);
            const Part* combo = main ? main->Find(QStringLiteral("m_cmblanguage")) : nullptr;
            const Part* ok = main ? main->Find(QStringLiteral("m_btnOK")) : nullptr;
            return combo && combo->Whole() && ok && ok->Whole();
        });
        const Window* main = Main(w);
        QVERIFY2(main && main->Find(QStringLiteral("m_cmblanguage")), qPrintable(Shown(w)));
        QCOMPARE(main->Find(QStringLiteral("m_cmblanguage"))->text, QStringLiteral("English"));
        const Part* basic = main->Find(QStringLiteral("m_basicConfPanel"));
        QVERIFY2(basic && basic->area.height() > 40 && w.Drawn(basic->area), qPrintable(Shown(w)));
        Keep(w, QStringLiteral("settings_page"));
        // The minimum free space in the unit Config.ini keeps it in.
        const Part* minimum = main->Find(QStringLiteral("m_spbMiniLimitSpace"));
        QVERIFY2(minimum, qPrintable(Shown(w)));
        QCOMPARE(minimum->text, QString::number(kMinimumMiB));
        QCOMPARE(main->Find(QStringLiteral("m_lbMinLimitSpace"))->text, English("Sys.HandlePathMinLimitSpace:"));
        QVERIFY(English("Sys.HandlePathMinLimitSpace:").contains(QStringLiteral("(MB)")));

        // The list opens on a click; the next entry is Testish.
        Click(main, QStringLiteral("m_cmblanguage"));
        QTest::qWait(500);
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        w = AskUntil([](const Watch& seen) {
            const Window* main = Main(seen);
            const Part* combo = main ? main->Find(QStringLiteral("m_cmblanguage")) : nullptr;
            return combo && combo->text == QLatin1String("Testish");
        });
        QVERIFY2(Main(w) && Main(w)->Find(QStringLiteral("m_cmblanguage"))->text == QLatin1String("Testish"),
                 qPrintable(Shown(w)));
        Keep(w, QStringLiteral("settings_language_chosen"));
        Click(Main(w), QStringLiteral("m_btnOK"));
    }

    void acceptedRestartStartsTheClientInTheNewLanguage() {
        const QString question = English("Tip.The following change will be in effect after restart application:") +
                                 QStringLiteral("   1.") + English("Tip.Change language.") + QStringLiteral(" ") +
                                 English("Tip.Do you want to restart the application?");
        Watch w = AskUntil([&](const Watch& seen) {
            const Window* tip = seen.Find(QStringLiteral("TipsDlg"));
            return tip && tip->Find(QStringLiteral("m_Tips")) && tip->Find(QStringLiteral("m_Tips"))->text == question;
        });
        const Window* tip = w.Find(QStringLiteral("TipsDlg"));
        QVERIFY2(tip && tip->Find(QStringLiteral("m_Tips")), qPrintable(Shown(w)));
        QCOMPARE(tip->Find(QStringLiteral("m_Tips"))->text, question);
        Keep(w, QStringLiteral("settings_restart_question"));
        // The backup program the client started is asked to quit on the way.
        const QList<qint64> backups = ProcessesOf(BackupProgram());
        QCOMPARE(backups.size(), 1);
        Click(tip, QStringLiteral("m_OKBtn"));
        QVERIFY(!QTest::currentTestFailed());

        QVERIFY2(WaitUntil([&] { return m_client.state() == QProcess::NotRunning; }, 30000), "the client still runs");
        QCOMPARE(m_client.exitCode(), 773 & 0xFF);
        QVERIFY2(WaitUntil([&] { return !ProcessAlive(backups.value(0)); }, 15000), "the backup program still runs");
        QCOMPARE(QSettings(Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Basic/Language"))
                     .toString(),
                 QStringLiteral("Testish"));
        QCOMPARE(QSettings(Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Storage/MiniLimitSpace"))
                     .toInt(),
                 kMinimumMiB);
        QVERIFY(WaitUntil([&] { return PidsWith(QStringLiteral("start -Auto")).size() == 1; }, 30000));
        w = AskUntil([](const Watch& seen) {
            const Window* login = seen.Find(QStringLiteral("LoginDialog"));
            const Part* ok = login ? login->Find(QStringLiteral("m_OKBtn")) : nullptr;
            return ok && ok->text == QLatin1String("Testish Enter");
        });
        const Window* login = w.Find(QStringLiteral("LoginDialog"));
        QVERIFY2(login && login->Find(QStringLiteral("m_OKBtn")), qPrintable(Shown(w)));
        QCOMPARE(login->Find(QStringLiteral("m_OKBtn"))->text, QStringLiteral("Testish Enter"));
        Keep(w, QStringLiteral("settings_restarted"));
        QTest::qWait(1000);
        QCOMPARE(PidsWith(QStringLiteral("start -Auto")).size(), 1);
        // Autostart was off: no entry was made.
        QVERIFY(!QFileInfo::exists(m_xdg.filePath(QStringLiteral("autostart/VelmoClient.desktop"))));
    }
};

QTEST_GUILESS_MAIN(SystemSettingsClientE2E)
#include "SystemSettingsClientE2E.moc"
