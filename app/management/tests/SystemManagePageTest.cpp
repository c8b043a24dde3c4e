// The system settings page over a scratch installation: what a load shows, the toggles and the
// folder choosers, the drive bound of the minimum-space field, OK with its restart and backup
// offers, the two Config.ini files and the autostart entry it writes, and the failures it reports.
// Prompts are answered through TipsDlg's test seam; the main window is a stand-in.
#include "AutoStart.h"
#include "CSystemManagePage.h"
#include "PromptLog.h"
#include "RefusingFolder.h"
#include "SettingsFileKeys.h"
#include "SystemPageFixture.h"
#include "TipsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <climits>
#include <memory>
#include <sys/statvfs.h>
#include <thread>

namespace {

using Values = QMap<QString, QVariant>;

// The order carries meaning: position 0 is Monday, and the stored Time/isCheck keeps that day in
// bit 1, Tuesday in bit 2, up to Sunday in bit 7. The "days" strings of the load test are built by
// walking this array, so reordering it breaks those rows.
const char* const kDays[] = {"m_btnMonday", "m_btnTuesday",  "m_btnWednesday", "m_btnThursday",
                             "m_btnFriday", "m_btnSaturday", "m_btnSunday"};

// Gives the text in the language loaded at the moment of the call. Inside W() the template
// parameter of the same name hides this function.
QString T(const char* key) {
    return LanguageText(key);
}

// The total size in MiB of the file system holding the folder, as statvfs gives it.
qint64 TotalMiB(const QString& folder) {
    // f_blocks counts units of f_frsize, not of f_bsize, so these two fields belong together.
    struct statvfs fs;
    // statvfs takes the name as bytes, hence encodeName. The -1 lets the caller tell a failed
    // measurement from a size; minimumSpaceIsBoundByTheDrive checks for a total above 0 before it
    // uses it.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    // The cast comes before the product so that the multiplication is done in 64 bits. The shift
    // divides by 1048576 and drops the remainder: 16384 blocks of 4096 bytes are 67108864 bytes,
    // which gives 64.
    return qint64((uint64_t(fs.f_blocks) * fs.f_frsize) >> 20);
}

// The restart question with the numbered change lines.
QString RestartQuestion(const QString& lines) {
    // The lines bring their own leading newline, so none is added after the heading. The result
    // has to match the recorded prompt to the character, spaces and newlines included.
    return T("System.Prompt") + QStringLiteral(": ") +
           T("Tip.The following change will be in effect after restart application:") + lines + QStringLiteral("\n") +
           T("Tip.Do you want to restart the application?");
}

// The recorded form of a prompt, for comparing with what Ok() returns. Prompts that name folders
// have a newline and the path appended by the test.
QString Asked(const char* key) {
    return PromptLog::Question(key);
}

// Sets or clears the immutable attribute of a path. Unlike permission bits it also stops root, so
// a test run as root still sees the write fail. The result is false when chattr cannot be started
// or ends with an error, for example without the privilege or on a file system that lacks the
// attribute.
bool Pin(const QString& path, bool on) {
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class SystemManagePageTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_languages;
    // Declared before the page, so that the page is destroyed first even if cleanup() did not run.
    std::unique_ptr<SystemPageFixture> m_fixture;
    std::unique_ptr<CSystemManagePage> m_page;
    // Lives from initTestCase() to cleanupTestCase(), across the pages of all tests. What one step
    // leaves in it would show up in the next Take().
    std::unique_ptr<PromptLog> m_prompts;

    // Finds a widget by object name and type. A renamed widget or one of another class ends the
    // whole run with its name, in place of a null pointer crash later.
    template <class T = QWidget> T* W(const char* name) const {
        T* widget = m_page->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // The settings as the program holds them in memory, returned as a copy. A value taken before
    // OK therefore stays unchanged and can be compared with one taken after it.
    SystemSettings Settings() const { return DataCenter::GetInstance()->GetSystemSettings(); }
    // A fresh installation with the given keys, and the page shown over it.
    void Open(const Values& global = {}, const Values& user = {}) {
        // Both are reset by hand and in this order: the page must not outlive the installation it
        // shows, and the assignment of make_unique below would otherwise build the new fixture
        // while the old one still exists.
        m_page.reset();
        m_fixture.reset();
        m_fixture = std::make_unique<SystemPageFixture>();
        // A minimum of 1024 MB is the common starting point. The loop puts the caller's keys over
        // it, since insert() replaces the value of a key already present.
        Values userKeys{{QStringLiteral("Storage/MiniLimitSpace"), 1024}};
        for (auto it = user.begin(); it != user.end(); ++it)
            userKeys.insert(it.key(), it.value());
        QVERIFY(m_fixture->Install(global, userKeys));
        // Made only after the keys are installed, so that the first show loads them.
        m_page = std::make_unique<CSystemManagePage>();
        m_page->resize(900, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // Drops whatever was recorded while opening, so that the first Ok() returns only its own
        // prompts.
        m_prompts->Take();
    }
    // Showing the page again makes it load the stored settings. The page object stays the same, so
    // state that is not a setting survives, such as an opened Change toggle.
    void Reshow() {
        m_page->hide();
        m_page->show();
    }
    // Picks the entry by its data, the language name, and not by the text displayed. An unknown
    // name gives index -1, which leaves nothing selected.
    void SelectLanguage(const QString& name) {
        auto* combo = W<QComboBox>("m_cmblanguage");
        combo->setCurrentIndex(combo->findData(name));
    }
    // The click runs the whole OK handling before it returns, prompts included, because the test
    // answer stands in for the operator. Take() empties the log, so a second Ok() returns only new
    // prompts.
    QStringList Ok() {
        W<QToolButton>("m_btnOK")->click();
        return m_prompts->Take();
    }

private slots:
    void initTestCase() {
        // The language folder belongs to the test object and not to the fixture, so it stays in
        // place while installations come and go.
        QVERIFY(SystemPageFixture::InstallLanguages(m_languages.path()));
        m_prompts = std::make_unique<PromptLog>();
        // 1 stands for OK and 0 for Cancel. An answer has to be set before any prompt can appear,
        // or the run would wait for an operator.
        TipsDlg::SetTestAnswer(1);
    }
    // Runs after each data row as well as each plain test, and also after one that failed half
    // way. State shared by the whole process is therefore put back here and not at the end of the
    // tests.
    void cleanup() {
        // The choosers set by the tests capture local variables by reference, so they must not
        // stay installed once the test function has returned.
        CSystemManagePage::SetDirectoryChooser({});
        // Several tests answer with Cancel; the next one has to start with OK again.
        TipsDlg::SetTestAnswer(1);
        m_page.reset();
        m_fixture.reset();
    }
    void cleanupTestCase() {
        // Undoes SetTestAnswer once no test can raise a prompt any more.
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    // The isCheck column is a bit field: bit 0 is the check itself and bits 1 to 7 are the days. 5
    // is 1 + 4, so the check is on and Tuesday is ticked, which gives "0100000".
    void loadShowsTheStoredValues_data() {
        QTest::addColumn<int>("isCheck");
        QTest::addColumn<int>("picBmp");
        QTest::addColumn<int>("recordType");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("miniMiB");
        QTest::addColumn<QString>("days"); // ticked days, Monday first
        QTest::addColumn<bool>("bmp");
        QTest::addColumn<bool>("avi");
        QTest::addColumn<int>("shownWindows");
        QTest::addColumn<int>("shownMinimum");
        // The minimum free space shows the stored megabytes, whole gigabytes or not.
        QTest::newRow("check on, Tuesday") << 5 << 2 << 2 << 0 << 1 << "0100000" << true << false << 1 << 1;
        // 254 has bits 1 to 7 set and bit 0 clear: all days stay ticked although the check is off.
        // 3 * 1024 + 5 is 3077 MB, which a field rounding to gigabytes could not show.
        QTest::newRow("check off, every day")
            << 254 << 0 << 1 << 4 << 3 * 1024 + 5 << "1111111" << false << true << 4 << 3 * 1024 + 5;
        // 1 + 128 + 256 is 385. Bit 7 is Sunday; bit 8 lies beyond the days and must not change
        // anything shown.
        QTest::newRow("Sunday, higher bits")
            << (1 | 128 | 256) << 1 << 0 << 2 << 2047 << "0000001" << true << false << 2 << 2047;
    }
    void loadShowsTheStoredValues() {
        QFETCH(int, isCheck);
        QFETCH(int, picBmp);
        QFETCH(int, recordType);
        QFETCH(int, windows);
        QFETCH(int, miniMiB);
        QFETCH(QString, days);
        QFETCH(bool, bmp);
        QFETCH(bool, avi);
        QFETCH(int, shownWindows);
        QFETCH(int, shownMinimum);
        // The first list goes to User/Config.ini, the second to User/admin/Config.ini. Note that
        // the record type is read from the first file and the picture format from the second.
        Open({{QStringLiteral("Storyage/RecordType"), recordType},
              {QStringLiteral("DDNS/ServerIP"), QStringLiteral("zobt.example")},
              {QStringLiteral("DDNS/ServerPort"), 15001},
              {QStringLiteral("qumox/ServerIP"), QStringLiteral("p2p.example")},
              {QStringLiteral("qumox/ServerPort"), 8001},
              {QStringLiteral("qumox/LoginPwd"), QStringLiteral("stored-key")}},
             {{QStringLiteral("Time/isCheck"), isCheck},
              {QStringLiteral("Time/CheckTime"), QStringLiteral("07:45:00")},
              {QStringLiteral("Storage/PicBMP"), picBmp},
              {QStringLiteral("Alarm/WindowsCount"), windows},
              {QStringLiteral("Storage/MiniLimitSpace"), miniMiB}});
        // Only bit 0 decides whether the time, its label and the day buttons can be used. The
        // ticks themselves do not depend on it.
        const bool check = isCheck & 1;
        QCOMPARE(W<QCheckBox>("m_ckbCheckTime")->isChecked(), check);
        QCOMPARE(W<QTimeEdit>("m_teTime")->isEnabled(), check);
        QCOMPARE(W<QLabel>("m_lbTime")->isEnabled(), check);
        QCOMPARE(W<QTimeEdit>("m_teTime")->time(), QTime(7, 45));
        // Collects the ticks in the order of kDays, so that a mismatch prints the whole week at
        // once.
        QString ticked;
        for (const char* day : kDays) {
            ticked += W<QToolButton>(day)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
            QCOMPARE(W<QToolButton>(day)->isEnabled(), check);
        }
        QCOMPARE(ticked, days);
        // The stored values 1 and 2 both select BMP and 0 selects JPEG.
        QCOMPARE(W<QRadioButton>("m_radioBMP")->isChecked(), bmp);
        QCOMPARE(W<QRadioButton>("m_radioJPEG")->isChecked(), !bmp);
        // Of the values tried, only 1 selects AVI; 0 and 2 both show H.264.
        QCOMPARE(W<QRadioButton>("m_radioavi")->isChecked(), avi);
        QCOMPARE(W<QRadioButton>("m_radioh264")->isChecked(), !avi);
        // A stored window count of 0 appears as 1, while 2 and 4 appear unchanged.
        QCOMPARE(W<QSpinBox>("m_spbDlgWndCount")->value(), shownWindows);
        QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->value(), shownMinimum);
        // Host and port are two keys in the file but one text in the field, joined by a colon.
        // onlyAHostAndAPortAreStored() covers the way back.
        QCOMPARE(W<QLineEdit>("m_leZOBTAddr")->text(), QStringLiteral("zobt.example:15001"));
        QCOMPARE(W<QLineEdit>("m_leQMXP2PServerAddr")->text(), QStringLiteral("p2p.example:8001"));
        // The key is a secret: empty, typed blind, its row hidden.
        QCOMPARE(W<QLineEdit>("m_leQMXP2Pkey")->text(), QString());
        QCOMPARE(W<QLineEdit>("m_leQMXP2Pkey")->echoMode(), QLineEdit::Password);
        // isHidden() is true only for a widget hidden on its own account. A test for not visible
        // would also pass if merely a parent were out of sight.
        QVERIFY(W<QLineEdit>("m_leQMXP2Pkey")->isHidden());
        QCOMPARE(W<QComboBox>("m_cmblanguage")->currentData().toString(), QStringLiteral("English"));
        // The sections show their titles and content.
        QVERIFY(W<QWidget>("m_recordConfPanel")->isVisible());
        // A section folded to its title would still count as visible, so its height is checked
        // too.
        QVERIFY(W<QWidget>("m_recordConfPanel")->height() > 100);
    }

    void showDropsUnsavedEdits() {
        Open();
        W<QCheckBox>("m_ckAutoLogin")->click();
        W<QSpinBox>("m_spbSysLogSV")->setValue(200);
        W<QLineEdit>("m_leZOBTAddr")->setText(QStringLiteral("other:1"));
        SelectLanguage(QStringLiteral("Testish"));
        Reshow();
        QVERIFY(!W<QCheckBox>("m_ckAutoLogin")->isChecked());
        QCOMPARE(W<QSpinBox>("m_spbSysLogSV")->value(), 10);
        QCOMPARE(W<QLineEdit>("m_leZOBTAddr")->text(), QStringLiteral("127.0.0.1:15000"));
        QCOMPARE(W<QComboBox>("m_cmblanguage")->currentData().toString(), QStringLiteral("English"));
        // The reload also has to take back the language change, or the next OK would offer a
        // restart for a choice that is no longer shown.
        QVERIFY(!m_page->LanguageChanged());
        // An empty list shows that the dropped edits are not counted as changes either.
        QCOMPARE(Ok(), QStringList());
    }

    void togglesAlternateEachOnItsOwn() {
        Open();
        auto* zobt = W<QLineEdit>("m_leZOBTAddr");
        auto* change = W<QToolButton>("m_btnChange");
        auto* key = W<QLineEdit>("m_leQMXP2Pkey");
        auto* keyButton = W<QToolButton>("m_btnQMXKey");
        QCOMPARE(change->text(), T("Sys.Change"));
        // The second round starts from the state the first one left, so a toggle that works only
        // once, or does not return to its start, fails here.
        for (int round = 0; round < 2; ++round) {
            change->click();
            QCOMPARE(change->text(), T("Sys.OK"));
            QVERIFY(!zobt->isReadOnly());
            // Opening the field selects its whole text, so that typing replaces the old address.
            QCOMPARE(zobt->selectedText(), zobt->text());
            // The two toggles are opened and closed interleaved, and the other field is checked
            // after each step. A flag shared between them would show at one of these checks.
            QVERIFY(key->isReadOnly());
            keyButton->click();
            QVERIFY(!key->isReadOnly());
            QCOMPARE(keyButton->text(), T("Sys.OK"));
            change->click();
            QCOMPARE(change->text(), T("Sys.Change"));
            QVERIFY(zobt->isReadOnly());
            QVERIFY(!key->isReadOnly());
            keyButton->click();
            QVERIFY(key->isReadOnly());
            QCOMPARE(keyButton->text(), T("Sys.Change"));
        }
        // A reload keeps the toggle's state.
        change->click();
        Reshow();
        QVERIFY(!zobt->isReadOnly());
        QCOMPARE(change->text(), T("Sys.OK"));
        // The third toggle is only checked for opening its own field.
        W<QToolButton>("m_btnQMXAddrChange")->click();
        QVERIFY(!W<QLineEdit>("m_leQMXP2PServerAddr")->isReadOnly());
    }

    void checkTimeBoxEnablesTheTimeControls() {
        Open();
        auto* box = W<QCheckBox>("m_ckbCheckTime");
        // The box starts unticked, so the first click has to give true. Coming back to true shows
        // that the controls can be enabled again after they were disabled.
        for (bool on : {true, false, true}) {
            box->click();
            QCOMPARE(box->isChecked(), on);
            QCOMPARE(W<QTimeEdit>("m_teTime")->isEnabled(), on);
            QCOMPARE(W<QLabel>("m_lbTime")->isEnabled(), on);
            for (const char* day : kDays)
                QCOMPARE(W<QToolButton>(day)->isEnabled(), on);
        }
    }

    void foldersComeFromTheChooserWithForwardSlashes() {
        Open();
        // The chooser below reads this variable at each call, so changing it between clicks
        // changes what the operator seems to pick.
        QString answer;
        QStringList asked;
        CSystemManagePage::SetDirectoryChooser([&](QWidget* parent, const QString& caption, const QString& start) {
            // Writes one line per call: 1 if the page itself was passed as parent, then the
            // caption and the start folder.
            asked << QStringLiteral("%1|%2|%3").arg(int(parent == m_page.get())).arg(caption, start);
            return answer;
        });
        const struct {
            const char* button;
            const char* edit;
        } pickers[] = {{"m_btnPicturePreview", "m_lePicturePath"},
                       {"m_btnHandlePreview", "m_leHandleRdPath"},
                       {"m_btnRomotePreview", "m_leRemoteRdPath"},
                       {"m_btnBackupRd", "m_leBackupRdPath"}};
        for (const auto& p : pickers) {
            auto* edit = W<QLineEdit>(p.edit);
            // The field is disabled, so an operator can change the folder only through the button.
            // Tests can still call setText() on it.
            QVERIFY(!edit->isEnabled());
            const QString before = edit->text();
            // An empty answer is what a cancelled folder dialog returns; the old path has to stay.
            answer.clear();
            W<QToolButton>(p.button)->click();
            QCOMPARE(edit->text(), before);
            // The path contains the name of the field, so a button wired to the wrong field would
            // be noticed.
            answer = QStringLiteral("D:\\Video\\%1\\sub").arg(QLatin1String(p.edit));
            W<QToolButton>(p.button)->click();
            QCOMPARE(edit->text(), QStringLiteral("D:/Video/%1/sub").arg(QLatin1String(p.edit)));
        }
        // Four buttons with two clicks each make 8 calls, so the cancelled ones reached the
        // chooser as well.
        QCOMPARE(asked.size(), 8);
        QCOMPARE(asked.first(), QStringLiteral("1|%1|%2").arg(T("Preview Directory"), QDir::currentPath()));
    }

    void minimumSpaceIsBoundByTheDrive() {
        QTemporaryDir folder;
        const qint64 total = TotalMiB(folder.path());
        QVERIFY(total > 0);
        const QString shown = QStringLiteral("(%1%2MB)").arg(T("Sys.Total:")).arg(total);
        // The second path does not exist yet but must give the same total: the page has to measure
        // the part of the path that is there. Open() builds a new installation for each of the
        // two.
        for (const QString& path : {folder.path(), folder.path() + QStringLiteral("/not/made/yet")}) {
            // The stored minimum is 10 MB more than the drive holds. A spin box works with int,
            // hence the cap, which matters only for drives of about 2 PiB and more.
            Open({}, {{QStringLiteral("Storage/HandleRecordPath"), path},
                      {QStringLiteral("Storage/MiniLimitSpace"), int(qMin<qint64>(total + 10, INT_MAX))}});
            QCOMPARE(W<QLabel>("m_lbTotalSpace")->text(), shown);
            // With a total of 500000 MB the stored figure is 500010, and both the bound and the
            // value shown are 500000.
            QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->maximum(), int(qMin<qint64>(total, INT_MAX)));
            // A stored minimum beyond the drive shows the drive's size.
            QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->value(), int(qMin<qint64>(total, INT_MAX)));
        }
        // A path that cannot be measured: the stored megabytes bound the field at load.
        Open({}, {{QStringLiteral("Storage/HandleRecordPath"), QStringLiteral("Z:/Record")},
                  {QStringLiteral("Storage/MiniLimitSpace"), 5000}});
        // On Linux neither Z:/Record nor relative/folder below is an absolute path, and both give
        // the same message in place of a size.
        QCOMPARE(W<QLabel>("m_lbTotalSpace")->text(), T("Sys.No such disk or Directory"));
        // A spin box cuts a value down to its maximum. With a lower bound the stored 5000 would be
        // shown, and then saved, as a smaller figure.
        QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->maximum(), 5000);
        QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->value(), 5000);
        // A text change measures the new folder; one that cannot be measured keeps the bound.
        auto* edit = W<QLineEdit>("m_leHandleRdPath");
        // setText() emits the change signal, so the label and the bound follow at once, without
        // OK.
        edit->setText(folder.path() + QStringLiteral("/new"));
        QCOMPARE(W<QLabel>("m_lbTotalSpace")->text(), shown);
        QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->maximum(), int(qMin<qint64>(total, INT_MAX)));
        edit->setText(QStringLiteral("relative/folder"));
        QCOMPARE(W<QLabel>("m_lbTotalSpace")->text(), T("Sys.No such disk or Directory"));
        // The bound is still the one of the folder measured just before; only the label reports
        // the failure.
        QCOMPARE(W<QSpinBox>("m_spbMiniLimitSpace")->maximum(), int(qMin<qint64>(total, INT_MAX)));
    }

    // On a small recording disk a minimum below its size can be set: the field counts megabytes, is
    // bound by the disk's size, and OK keeps the megabytes shown, which the next load shows again.
    void aMinimumCanBeSetOnASmallDisk() {
        QTemporaryDir scratch;
        // Declared after the scratch folder, so that it is destroyed first and the folder is an
        // ordinary one again when QTemporaryDir deletes it.
        RefusingFolder disk;
        std::string why;
        // 64ul << 20 is 67108864 bytes, or 64 MB. Where such a disk cannot be set up the test is
        // skipped with the reason and does not count as failed.
        if (!disk.MakeDisk(scratch.path().toStdString(), 64ul << 20, &why))
            QSKIP(why.c_str());
        Open({}, {{QStringLiteral("Storage/HandleRecordPath"), scratch.path()}});
        auto* minimum = W<QSpinBox>("m_spbMiniLimitSpace");
        QCOMPARE(W<QLabel>("m_lbTotalSpace")->text(), QStringLiteral("(%1%2MB)").arg(T("Sys.Total:")).arg(64));
        QCOMPARE(minimum->maximum(), 64);
        QCOMPARE(minimum->value(), 64); // the stored 1024 MB is more than the disk holds
        minimum->setValue(16);
        QCOMPARE(minimum->value(), 16);
        // The minimum space is one of the settings the backup program works with, so changing it
        // brings this offer and nothing else.
        QCOMPARE(Ok(), QStringList{Asked(
                           "Tip.If you change the time backup configure,you need to restart the backup progress?")});
        // Checked in memory here and in the user's file below, since OK has to bring the figure to
        // both.
        QCOMPARE(Settings().Storage.MiniLimitSpace, 16);
        QCOMPARE(QSettings(m_fixture->Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Storage/MiniLimitSpace"))
                     .toInt(),
                 16);
        Reshow();
        QCOMPARE(minimum->value(), 16);
        // The page shows this folder, so it goes before the disk is taken away.
        m_page.reset();
        disk.Undo();
    }

    // OK tells of a chosen folder that cannot take files, with its reason, and keeps none of the
    // settings: a folder that does not exist (not even one whose parent could hold it), and one
    // short of space whatever the operator answers.
    void okRefusesAFolderThatCannotTakeFiles_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("where");       // 0 an existing folder, 1 below a file, 2 not made yet
        QTest::addColumn<bool>("noSpace");    // the minimum space is the whole drive
        QTest::addColumn<QString>("warning"); // empty: none
        QTest::addColumn<int>("answer");
        const QString notThere = QStringLiteral("Tip.The directory is not exist!");
        const QString full = QStringLiteral("Tip.There is no enough disk space!");
        // Together with the next row this shows that the answer makes no difference: the prompt
        // informs, and OK on it does not store the folder after all.
        QTest::newRow("picture folder below a file, Cancel") << "m_lePicturePath"
                                                             << "m_btnPicturePreview" << 1 << false << notThere << 0;
        QTest::newRow("picture folder below a file, OK") << "m_lePicturePath"
                                                         << "m_btnPicturePreview" << 1 << false << notThere << 1;
        QTest::newRow("manual-record folder below a file") << "m_leHandleRdPath"
                                                           << "m_btnHandlePreview" << 1 << false << notThere << 0;
        QTest::newRow("backup folder below a file") << "m_leBackupRdPath"
                                                    << "m_btnBackupRd" << 1 << false << notThere << 0;
        QTest::newRow("manual-record folder without the minimum space, Cancel")
            << "m_leHandleRdPath"
            << "m_btnHandlePreview" << 0 << true << full << 0;
        QTest::newRow("manual-record folder without the minimum space, OK")
            << "m_leHandleRdPath"
            << "m_btnHandlePreview" << 0 << true << full << 1;
        QTest::newRow("folder not made yet") << "m_leRemoteRdPath"
                                             << "m_btnRomotePreview" << 2 << false << notThere << 1;
        // The counterpart to the refusals: the same steps with a folder that is there raise no
        // prompt and store the path.
        QTest::newRow("existing folder") << "m_leRemoteRdPath"
                                         << "m_btnRomotePreview" << 0 << false << QString() << 1;
    }
    void okRefusesAFolderThatCannotTakeFiles() {
        QFETCH(QString, edit);
        QFETCH(QString, button);
        QFETCH(int, where);
        QFETCH(bool, noSpace);
        QFETCH(QString, warning);
        QFETCH(int, answer);
        QTemporaryDir scratch;
        // An ordinary file stands where a folder would be needed. A path below it cannot be
        // created by anyone, root included, so the case does not depend on permissions.
        const QString blocker = scratch.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("video"))));
        const QString folder = where == 1   ? blocker + QStringLiteral("/video")
                               : where == 2 ? scratch.filePath(QStringLiteral("new/video"))
                                            : scratch.filePath(QStringLiteral("video"));
        // The manual-record folder starts as one that exists, so that it adds no complaint of its
        // own to the rows about other folders.
        Open({}, {{QStringLiteral("Storage/HandleRecordPath"), scratch.path()}});
        CSystemManagePage::SetDirectoryChooser([&](QWidget*, const QString&, const QString&) { return folder; });
        W<QToolButton>(button.toLatin1().constData())->click();
        // Choosing the folder is not refused; these cases are judged only on OK. A path that is
        // too long is handled differently and refused in the chooser already.
        QCOMPARE(W<QLineEdit>(edit.toLatin1().constData())->text(), folder);
        if (noSpace) {
            auto* minimum = W<QSpinBox>("m_spbMiniLimitSpace");
            // The maximum is the size of the whole drive, and the free space is less than that as
            // soon as anything is stored on it. So the folder itself is fine and only the space is
            // short.
            minimum->setValue(minimum->maximum());
        }
        // Taken after the edits but before OK, so it holds what was last stored.
        const StorageSettings before = Settings().Storage;
        TipsDlg::SetTestAnswer(answer);
        const QStringList asked = Ok();
        if (warning.isEmpty()) {
            QCOMPARE(asked, QStringList());
        } else {
            // One prompt holds the reason and, on its own line, the folder it concerns.
            QCOMPARE(asked, QStringList{PromptLog::Question(warning.toLatin1().constData()) + QStringLiteral("\n") +
                                        folder});
        }
        const StorageSettings after = Settings().Storage;
        const bool kept = warning.isEmpty();
        const QString stored = edit == QLatin1String("m_lePicturePath")    ? after.PicturePath
                               : edit == QLatin1String("m_leHandleRdPath") ? after.HandleRecordPath
                               : edit == QLatin1String("m_leRemoteRdPath") ? after.RemoteRecordPath
                                                                           : after.BackupRecordPath;
        // Compares two truth values, so one line covers both outcomes: a kept folder has to be
        // stored and a refused one must not be.
        QCOMPARE(stored == folder, kept);
        // In the rows about space the minimum was edited too. It has to keep its old value,
        // because a refusal concerns the whole form and not just the folder.
        if (!kept)
            QCOMPARE(after.MiniLimitSpace, before.MiniLimitSpace);
    }

    // A storage folder whose path leaves no room for the names of the files written into it (the
    // local index holds 255 bytes) is refused when chosen, and OK does not keep one typed in.
    void aFolderWithTooLongAPathIsRefused() {
        QTemporaryDir scratch;
        const QString fits = scratch.filePath(QStringLiteral("video"));
        // A single name of 200 characters is one the file system would accept. It is refused for
        // the room it leaves: with the scratch path in front, little of the 255 bytes remains for
        // a file name.
        const QString tooLong = scratch.filePath(QString(200, QLatin1Char('v')));
        Open({}, {{QStringLiteral("Storage/HandleRecordPath"), fits}});
        const QString refused = PromptLog::Question("Tip.The path is too long!") + QLatin1Char('\n') + tooLong;
        QString answer = tooLong;
        CSystemManagePage::SetDirectoryChooser([&](QWidget*, const QString&, const QString&) { return answer; });
        // Each of the four buttons refuses on the spot with one prompt, without waiting for OK.
        for (const char* button :
             {"m_btnPicturePreview", "m_btnHandlePreview", "m_btnRomotePreview", "m_btnBackupRd"}) {
            W<QToolButton>(button)->click();
            QCOMPARE(m_prompts->Take(), QStringList{refused});
        }
        QCOMPARE(W<QLineEdit>("m_leHandleRdPath")->text(), fits);

        // Sets the text directly and so passes by the check in the chooser; OK has to make the
        // same check again.
        W<QLineEdit>("m_leHandleRdPath")->setText(tooLong);
        // The folder does not exist either, yet the length is the only reason given.
        QCOMPARE(Ok(), QStringList{refused});
        QCOMPARE(Settings().Storage.HandleRecordPath, fits);
    }

    // Every chosen folder that cannot take files is listed with its own reason, and none is kept:
    // one that does not exist is told so, even inside a folder that cannot be written.
    void okListsEveryFolderThatCannotTakeFiles_data() {
        // The kind travels as an int and is cast back below, which saves registering the
        // enumeration with the meta-type system.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << int(RefusingFolder::ReadOnly) << "Tip.The folder is not writable!";
        QTest::newRow("full disk") << int(RefusingFolder::Full) << "Tip.There is no enough disk space!";
    }
    void okListsEveryFolderThatCannotTakeFiles() {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTemporaryDir scratch;
        const QString disk = scratch.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        // The manual-record folder stays outside the refusing disk, so it does not appear in the
        // expected list.
        Open({}, {{QStringLiteral("Storage/HandleRecordPath"), scratch.path()}});
        RefusingFolder refusing;
        std::string why;
        if (!refusing.Make(RefusingFolder::Kind(kind), disk.toStdString(), &why))
            QSKIP(why.c_str());
        // A missing folder inside the refusing one: the reason told must be that it does not
        // exist, not that its parent is read-only or full.
        const QString pictures = disk + QStringLiteral("/pictures"); // not made
        const QString remote = scratch.filePath(QStringLiteral("remote")); // not made
        W<QLineEdit>("m_lePicturePath")->setText(pictures);
        // Only the backup folder exists, so it alone gets the reason of the refusing disk.
        W<QLineEdit>("m_leBackupRdPath")->setText(disk);
        W<QLineEdit>("m_leRemoteRdPath")->setText(remote);
        const StorageSettings before = Settings().Storage;
        TipsDlg::SetTestAnswer(1);
        const QStringList asked = Ok();
        const QString missing = T("Tip.The directory is not exist!");
        const QString line = T(reason.toLatin1().constData());
        // A single prompt lists reason and folder in pairs, and the reason is repeated even when
        // two folders share it. The order is picture, remote, backup. It comes from the page, as
        // the fields above were filled in another order.
        QCOMPARE(asked, QStringList{Asked("Tip.The directory is not exist!") + QLatin1Char('\n') + pictures +
                                    QLatin1Char('\n') + missing + QLatin1Char('\n') + remote + QLatin1Char('\n') +
                                    line + QLatin1Char('\n') + disk});
        const StorageSettings after = Settings().Storage;
        QCOMPARE(after.PicturePath, before.PicturePath);
        QCOMPARE(after.BackupRecordPath, before.BackupRecordPath);
        QCOMPARE(after.RemoteRecordPath, before.RemoteRecordPath);
    }

    void restartPromptListsTheChanges_data() {
        QTest::addColumn<bool>("language");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("lines");
        // Fetched while the rows are made, so the expected texts are in the language loaded at
        // that time. RestartQuestion() adds the heading later, when the test runs.
        const QString language = T("Tip.Change language.");
        const QString zobt = T("Tip.Change ZOBT server address.");
        // The language line is indented by two spaces and the others by one. The expected texts
        // have to repeat this exactly.
        QTest::newRow("language") << true << QString() << QStringLiteral("\n  1.") + language;
        QTest::newRow("language and ZOBT")
            << true << "h:8080" << QStringLiteral("\n  1.") + language + QStringLiteral("\n 2.") + zobt;
        // The numbers count the lines present: the ZOBT line is 2 after a language change and 1 on
        // its own.
        QTest::newRow("ZOBT") << false << "h:8080" << QStringLiteral("\n 1.") + zobt;
        QTest::newRow("nothing") << false << QString() << QString();
    }
    void restartPromptListsTheChanges() {
        QFETCH(bool, language);
        QFETCH(QString, address);
        QFETCH(QString, lines);
        Open();
        if (language)
            SelectLanguage(QStringLiteral("Testish"));
        if (!address.isEmpty())
            W<QLineEdit>("m_leZOBTAddr")->setText(address);
        const QStringList asked = Ok();
        QCOMPARE(asked, lines.isEmpty() ? QStringList() : QStringList{RestartQuestion(lines)});
        // OK on the question closes the client for a restart without a further question.
        QCOMPARE(m_fixture->window.calls, lines.isEmpty() ? QStringList() : QStringList{"close 1 0"});
    }

    void cancelledRestartListsTheAddressAgain() {
        Open();
        SelectLanguage(QStringLiteral("Testish"));
        W<QLineEdit>("m_leZOBTAddr")->setText(QStringLiteral("h:8080"));
        TipsDlg::SetTestAnswer(0);
        // Only the number of prompts matters here; restartPromptListsTheChanges() checks the
        // wording.
        QCOMPARE(Ok().size(), 1);
        QCOMPARE(m_fixture->window.calls, QStringList());
        // The settings are stored all the same.
        QCOMPARE(QSettings(m_fixture->Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Basic/Language"))
                     .toString(),
                 QStringLiteral("Testish"));
        Reshow();
        // After the reload the language no longer counts as changed, but the address is listed
        // again and now takes number 1. A Cancel thus does not make the page forget an address
        // change that still waits for a restart.
        QCOMPARE(Ok(), QStringList{RestartQuestion(QStringLiteral("\n 1.") + T("Tip.Change ZOBT server address."))});
    }

    void onlyAHostAndAPortAreStored_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "h:8080" << true << "h" << 8080;
        QTest::newRow("address and highest port") << "10.0.0.5:65535" << true << "10.0.0.5" << 65535;
        // An empty text is valid and means that no server is set: an empty host and port 0 are
        // stored.
        QTest::newRow("no server") << "" << true << "" << 0;
        // In the rows that are not taken, the host and port columns are only fillers. The test
        // compares with the values from before OK.
        QTest::newRow("no colon") << "h" << false << "" << 0;
        QTest::newRow("port not a number") << "h:x" << false << "" << 0;
        // Port 0 is refused when written out, although an empty field stores it. This row and the
        // next lie just outside the range from 1 to 65535.
        QTest::newRow("port 0") << "10.0.0.5:0" << false << "" << 0;
        QTest::newRow("port 65536") << "10.0.0.5:65536" << false << "" << 0;
        QTest::newRow("markup and a port too high") << "<b>x&:99999" << false << "" << 0;
        // Made up of letters, digits and dots only, so a loose check for host names would let it
        // pass, while many address parsers read it as 127.0.0.1.
        QTest::newRow("address mistyped as a name") << "0x7f.0.0.1:80" << false << "" << 0;
    }
    void onlyAHostAndAPortAreStored() {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, host);
        QFETCH(int, port);
        Open();
        // A refusal leaves what was stored before.
        const SystemSettings before = Settings();
        const QString expectedHost = taken ? host : before.Ddns.ServerIP;
        const int expectedPort = taken ? port : before.Ddns.ServerPort;
        W<QLineEdit>("m_leZOBTAddr")->setText(text);
        // A changed address that is taken brings the restart question. Cancel keeps the window
        // from being closed, and the question is the reason why the next check uses contains() and
        // not equality.
        TipsDlg::SetTestAnswer(0);
        const QStringList asked = Ok();
        const QString refusal = Asked("Tip.The server address must be a host name or IPv4 address, a colon and a "
                                      "port from 1 to 65535 (for example 192.168.1.2:8000).");
        QCOMPARE(asked.contains(refusal), !taken);
        // A refusal has to be the only prompt: no restart is offered for an address that was not
        // stored.
        if (!taken)
            QCOMPARE(asked, QStringList{refusal});
        QCOMPARE(Settings().Ddns.ServerIP, expectedHost);
        QCOMPARE(Settings().Ddns.ServerPort, expectedPort);
        // The file is read separately from the settings in memory, since a refusal must leave both
        // as they were.
        QSettings global(m_fixture->Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        QCOMPARE(global.value(QStringLiteral("DDNS/ServerIP")).toString(), expectedHost);
        QCOMPARE(global.value(QStringLiteral("DDNS/ServerPort")).toInt(), expectedPort);
        if (taken) {
            Reshow();
            // The reload has to join the two stored parts again. For the row without a server this
            // gives ":0".
            QCOMPARE(W<QLineEdit>("m_leZOBTAddr")->text(), QStringLiteral("%1:%2").arg(host).arg(port));
        }
    }

    void backupOfferFollowsTheSixSettings_data() {
        QTest::addColumn<QString>("field");
        // The names serve both as row titles and as the value that selects the branch in the test,
        // so the two lists must stay in step.
        for (const char* field : {"backup folder", "minimum space", "timed pack interval", "timed overwrite",
                                  "picture format", "record type"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }
    void backupOfferFollowsTheSixSettings() {
        QFETCH(QString, field);
        Open();
        // Declared outside the branch that uses it, because the folder must still exist when OK
        // checks it.
        QTemporaryDir backup;
        // Each branch moves one field away from the value the page starts with: JPEG, H.264 and
        // 1024 MB, for example. A branch that set the starting value again would bring no offer.
        if (field == QLatin1String("backup folder"))
            W<QLineEdit>("m_leBackupRdPath")->setText(backup.path());
        else if (field == QLatin1String("minimum space"))
            W<QSpinBox>("m_spbMiniLimitSpace")->setValue(2);
        else if (field == QLatin1String("timed pack interval"))
            W<QSpinBox>("m_spTimePackInterval")->setValue(45);
        else if (field == QLatin1String("timed overwrite"))
            W<QCheckBox>("m_ckTimeCover")->click();
        else if (field == QLatin1String("picture format"))
            W<QRadioButton>("m_radioBMP")->click();
        else if (field == QLatin1String("record type"))
            W<QRadioButton>("m_radioavi")->click();
        QCOMPARE(Ok(), QStringList{Asked(
                           "Tip.If you change the time backup configure,you need to restart the backup progress?")});
        QVERIFY(m_page->BackupChanged());
        // OK on the offer leads to exactly one call to the main window.
        QCOMPARE(m_fixture->window.calls, QStringList{"backup 4"});
        // The mark reflects the last OK only.
        QCOMPARE(Ok(), QStringList());
        // The second OK changes nothing, so the mark has to be cleared by it and not only by a
        // reload.
        QVERIFY(!m_page->BackupChanged());
    }

    // OK with only the alarm boxes changed keeps the stored figure, whatever it is (a drive smaller
    // than it bounds what the field shows), and offers no restart of the backup program.
    void minimumSpaceLeftAsShownIsKept_data() {
        QTest::addColumn<int>("storedMiB");
        QTest::newRow("1 MB") << 1;
        QTest::newRow("500 MB") << 500;
        // 1536 MB is not a whole number of gigabytes, so rounding on load or on OK would store
        // 1024 or 2048.
        QTest::newRow("1.5 GB") << 1536;
    }
    void minimumSpaceLeftAsShownIsKept() {
        QFETCH(int, storedMiB);
        Open({}, {{QStringLiteral("Storage/MiniLimitSpace"), storedMiB}});
        auto* acceptAll = W<QCheckBox>("m_ckbAcceptAll");
        const bool accepted = acceptAll->isChecked();
        // A real mouse click goes through the widget's own event handling, as an operator's does.
        // The check that follows makes sure it hit the box and not the empty space beside it.
        QTest::mouseClick(acceptAll, Qt::LeftButton);
        QCOMPARE(acceptAll->isChecked(), !accepted);
        QTest::mouseClick(W<QToolButton>("m_btnOK"), Qt::LeftButton);
        // Ok() uses click(), so with a mouse click on the button the prompts are taken by hand.
        QCOMPARE(m_prompts->Take(), QStringList());
        QVERIFY(!m_page->BackupChanged());
        QCOMPARE(m_fixture->window.calls, QStringList());
        QCOMPARE(Settings().Storage.MiniLimitSpace, storedMiB);
        QCOMPARE(Settings().Alarm.AcceptAll, !accepted);
    }

    void restartButtonAsksThroughTheMainWindow() {
        Open();
        W<QCheckBox>("m_ckAutoLogin")->click();
        W<QToolButton>("m_btnRestart")->click();
        // The second figure is 1 here and 0 after the restart question: in this case the main
        // window has to ask, because the page has not done so.
        QCOMPARE(m_fixture->window.calls, QStringList{"close 1 1"});
        QVERIFY(!Settings().AutoLogin); // nothing is saved
    }

    void peerToPeerKeyIsReplacedOnlyByATypedOne() {
        Open({{QStringLiteral("qumox/LoginPwd"), QStringLiteral("stored-key")}});
        QCOMPARE(Settings().Qumox.LoginPwd, QStringLiteral("stored-key"));
        // An empty key field means unchanged. If OK stored it as it stands, saving any other
        // setting would wipe the key.
        QCOMPARE(Ok(), QStringList());
        QCOMPARE(Settings().Qumox.LoginPwd, QStringLiteral("stored-key"));
        QVERIFY(!m_page->P2PChanged());
        W<QLineEdit>("m_leQMXP2Pkey")->setText(QStringLiteral("typed-key"));
        QCOMPARE(Ok(), QStringList{RestartQuestion(QStringLiteral("\n 1.") + T("Tip.Change Qumoxp2p server info."))});
        QCOMPARE(Settings().Qumox.LoginPwd, QStringLiteral("typed-key"));
        Reshow();
        // The field is emptied again after the typed key was stored, so the next OK does not take
        // it for a new one.
        QCOMPARE(W<QLineEdit>("m_leQMXP2Pkey")->text(), QString());
        // Stored enciphered, never in the clear.
        QFile global(m_fixture->Path(QStringLiteral("User/Config.ini")));
        QVERIFY(global.open(QIODevice::ReadOnly));
        // Searches the raw bytes of the file and not one value, so the clear text would be found
        // under any key.
        QVERIFY(!global.readAll().contains("typed-key"));
    }

    void okWritesEveryKeyOfBothFiles() {
        Open();
        W<QCheckBox>("m_ckbRecordePlan")->click();
        W<QSpinBox>("m_spbAlarmLogSV")->setValue(30);
        W<QRadioButton>("m_radioBMP")->click();
        // The picture format changed, so a prompt is shown here. Its text does not matter to this
        // test and is ignored.
        Ok();
        QSettings global(m_fixture->Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        // Only the presence of the keys is checked, with the missing one printed by QVERIFY2. The
        // values that follow are samples.
        for (const char* key : kGlobalKeys)
            QVERIFY2(global.contains(QLatin1String(key)), key);
        QSettings user(m_fixture->Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        for (const char* key : kUserKeys)
            QVERIFY2(user.contains(QLatin1String(key)), key);
        QCOMPARE(user.value(QStringLiteral("Basic/StartRecordPlan")).toBool(), true);
        QCOMPARE(user.value(QStringLiteral("Others/AlarmLogSaveTime")).toInt(), 30);
        QCOMPARE(user.value(QStringLiteral("Storage/PicBMP")).toInt(), 1);
        QCOMPARE(global.value(QStringLiteral("Storyage/Capture")).toInt(), 1);
        QCOMPARE(user.value(QStringLiteral("Storage/MiniLimitSpace")).toInt(), 1024);
    }

    // OK while other threads copy the storage settings, as the record watch, the live module and the
    // pages' workers do: each copy holds folders that were written, whole, and the last OK stays.
    void okWhileOtherThreadsReadTheSettings() {
        Open();
        QStringList folders;
        // The two paths differ in length as well as in content, so a copy that mixed the parts of
        // both would match neither.
        for (const char* name : {"Record/a", "Record/folder-with-a-longer-name"}) {
            // The folders have to exist, because OK refuses missing ones and would then write
            // nothing.
            QVERIFY(QDir().mkpath(m_fixture->Path(QLatin1String(name))));
            folders << m_fixture->Path(QLatin1String(name));
        }
        // Includes the two folders set before the first OK, which the reader may still meet. The
        // list is complete before the thread starts and is only read afterwards.
        const QStringList known =
            folders + QStringList{Settings().Storage.HandleRecordPath, Settings().Storage.PicturePath};
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        // The thread counts what it finds and leaves the verdict to the main thread after the
        // join.
        std::atomic<int> strange{0};
        std::thread reader([&] {
            while (!stop.load()) {
                StorageSettings storage;
                DataCenter::GetInstance()->GetStorageSettings(&storage);
                for (const QString* folder : {&storage.HandleRecordPath, &storage.PicturePath}) {
                    if (!known.contains(*folder))
                        ++strange;
                }
                ++reads;
            }
        });
        constexpr int kOks = 150;
        for (int i = 0; i < kOks; ++i) {
            // The two fields swap folders on each pass, so every OK has something to write: with i
            // = 0 the manual-record folder is folders[0] and the picture folder folders[1].
            W<QLineEdit>("m_leHandleRdPath")->setText(folders[i % 2]);
            W<QLineEdit>("m_lePicturePath")->setText(folders[(i + 1) % 2]);
            Ok();
        }
        stop = true;
        // Joined before the first check: a failed check returns from the function, and destroying
        // a std::thread that is still running ends the program.
        reader.join();
        // Without this the test would also pass if the reader had not copied anything.
        QVERIFY(reads.load() > 0);
        QCOMPARE(strange.load(), 0);
        // The last pass has i = 149, so the manual-record folder is folders[149 % 2], which is
        // folders[1], and the picture folder is folders[150 % 2], which is folders[0].
        QCOMPARE(Settings().Storage.HandleRecordPath, folders[(kOks - 1) % 2]);
        QCOMPARE(Settings().Storage.PicturePath, folders[kOks % 2]);
    }

    void autostartEntryFollowsTheBoxOnEveryOk() {
        Open();
        auto* box = W<QCheckBox>("m_ckbAutoStart");
        box->click();
        QCOMPARE(Ok(), QStringList());
        std::string command;
        QVERIFY(platform::ReadAutoStart("VelmoClient", &command));
        // The entry has to start this very program, by its full path.
        QCOMPARE(QString::fromStdString(command), QCoreApplication::applicationFilePath());
        // Written again on the next OK, changed or not.
        QVERIFY(QFile::remove(m_fixture->AutoStartEntry()));
        Ok();
        QVERIFY(QFileInfo::exists(m_fixture->AutoStartEntry()));
        box->click();
        QCOMPARE(Ok(), QStringList());
        // Unticking the box removes the file itself, and the stored setting below is false as
        // well.
        QVERIFY(!QFileInfo::exists(m_fixture->AutoStartEntry()));
        QCOMPARE(QSettings(m_fixture->Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Login/AutoStart"))
                     .toBool(),
                 false);
    }

    void failedAutostartWriteIsReported() {
        Open();
        // A file takes the place of the folder for autostart entries, so the entry cannot be
        // created, whatever rights the test runs with.
        QFile blocker(m_fixture->Path(QStringLiteral("xdg/autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        W<QCheckBox>("m_ckbAutoStart")->click();
        W<QLineEdit>("m_leZOBTAddr")->setText(QStringLiteral("h:8080"));
        // The settings files were written: the restart offer follows the failure.
        QCOMPARE(Ok(), (QStringList{Asked("Tip.Save failed!"),
                                    RestartQuestion(QStringLiteral("\n 1.") + T("Tip.Change ZOBT server address."))}));
        // The setting stays on although the entry is missing. As each OK writes the entry again, a
        // later one can still make up for it.
        QVERIFY(Settings().AutoStart);
    }

    void failedSettingsWriteOffersNoRestart() {
        Open();
        const QString folder = m_fixture->Path(QStringLiteral("User/admin"));
        // The language and the minimum space are edited because, once saved, they would bring the
        // restart question and the backup offer. Neither may appear after a failed write.
        SelectLanguage(QStringLiteral("Testish"));
        W<QSpinBox>("m_spbMiniLimitSpace")->setValue(3);
        // The recording folders lie elsewhere: only the settings file fails.
        QTemporaryDir elsewhere;
        for (const char* edit : {"m_lePicturePath", "m_leHandleRdPath", "m_leRemoteRdPath", "m_leBackupRdPath"})
            W<QLineEdit>(edit)->setText(elsewhere.path());
        // In an immutable folder no file can be created, replaced or removed. Pinning only the
        // user's folder leaves User/Config.ini outside writable.
        if (!Pin(folder, true))
            QSKIP("a folder cannot be pinned here (chattr)");
        const QStringList asked = Ok();
        // Released before any check, since a failed check returns at once and would leave a folder
        // behind that the fixture cannot delete.
        Pin(folder, false);
        QCOMPARE(asked, QStringList{Asked("Tip.Save failed!")});
        QCOMPARE(m_fixture->window.calls, QStringList());
        // The file still holds the figure that Open() installed, so the failed write did not leave
        // it empty or half written.
        QCOMPARE(QSettings(m_fixture->Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Storage/MiniLimitSpace"))
                     .toInt(),
                 1024);
    }
};

// Supplies a main() with a QApplication, which widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(SystemManagePageTest)
#include "SystemManagePageTest.moc"
