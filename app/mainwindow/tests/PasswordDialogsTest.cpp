// The lock screen and the password change over a scratch installation whose system manager
// "admin" has a user card: what ends the lock, what the change accepts and what it stores.
#include "ChangePW.h"
#include "LockDlg.h"

#include "DebugLineCounter.h"
#include "DeviceTreeFixture.h"
#include "PromptLog.h"
#include "UserCardCases.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "PasswordCipher.h"
#include "TipsDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <tinyxml.h>

namespace {
// The login settings every test starts from: password remembered, a PW entry present, automatic
// login on. change() needs all three set here, because an accepted change has to switch RemeberPW
// off and remove PW while AutoLogin stays on; a refused one leaves RemeberPW on.
const QByteArray kConfig = "[Login]\nUser=admin\nRemeberPW=1\nPW=0011223344556677\nAutoLogin=1\n";
// Exactly 32 characters, 26 letters and six digits, which is the maxLength the form tests demand
// of the fields. One more character would be dropped by the field and the comparisons with the
// typed text would fail.
const char kPassword32[] = "abcdefghijklmnopqrstuvwxyz012345";
} // namespace

// Each test calls Install for a fresh scratch tree, then drives a real dialog through its named
// child widgets. The outcome is read from outside the dialog: its finished signal, the prompts,
// the password DataCenter accepts and, for the change, the card file and Config.ini. DataCenter is
// one instance for the whole run, so Install has to load the new card before a dialog is built.
class PasswordDialogsTest : public QObject {
    Q_OBJECT
private:
    // Null until Install runs, since the stored password differs from test to test. CardPath and
    // Config dereference it, so they may be used only after Install.
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<PromptLog> m_prompts;

    QString CardPath() const { return m_fixture->Path(QStringLiteral("User/admin/userinfo.xml")); }
    QSettings Config() const {
        // QSettings can be neither copied nor moved. Returning the temporary works because C++17
        // builds it directly in the caller's variable; a named local returned from here would not
        // compile.
        return QSettings(m_fixture->Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
    }
    // Signs admin in with the stored password.
    void Install(const char* password) {
        // make_unique builds the new fixture before the assignment destroys an old one. As cleanup
        // has already reset the pointer, two installations never exist at once.
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData, kConfig));
        QFile card(CardPath());
        QVERIFY(card.open(QIODevice::WriteOnly));
        card.write(UserCardBytes("admin", password, 1));
        // QFile buffers what is written, so the card must be closed before it is loaded below.
        card.close();
        QCOMPARE(DataCenter::GetInstance()->LoadUserInfo(), 0);
        QVERIFY(DataCenter::GetInstance()->CheckUserPassword(QString::fromUtf8(password)));
    }
    // Types the text into a field; text the test keyboard cannot type is put in as an input method
    // would.
    static void Type(QLineEdit* edit, const QString& text) {
        // One character from 0x80 up sends the whole text through insert, as with "пароль", whose
        // first letter is U+043F. insert still respects maxLength. An empty text counts as latin
        // and types nothing.
        bool latin = true;
        for (QChar c : text)
            latin = latin && c.unicode() < 0x80;
        if (latin)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }
    // findChild searches all levels and gives null when no descendant of type T has the name.
    // Callers use the result at once, so a widget renamed in a dialog must be renamed here too.
    template <class T> static T* Child(QWidget* dialog, const char* name) {
        return dialog->findChild<T*>(QLatin1String(name));
    }
    // Fills the three fields of a shown password change and presses OK.
    static void Submit(ChangePW* dialog, const QString& original, const QString& first, const QString& second) {
        Type(Child<QLineEdit>(dialog, "m_originPW"), original);
        Type(Child<QLineEdit>(dialog, "m_newPW"), first);
        Type(Child<QLineEdit>(dialog, "m_newPW2"), second);
        // Shows before the click that the typing arrived whole, so a refusal cannot come from a
        // field that cut the text.
        QCOMPARE(Child<QLineEdit>(dialog, "m_newPW2")->text(), second);
        QTest::mouseClick(Child<CPictureButton>(dialog, "m_OKBtn"), Qt::LeftButton);
    }
    // The password the saved card holds.
    QString SavedPassword() const {
        // Parses the file anew instead of asking DataCenter, so that a change made only in memory
        // is noticed. The bracketed texts match no password used here and make a failed comparison
        // say what went wrong.
        TiXmlDocument doc;
        if (!doc.LoadFile(CardPath().toUtf8().constData()))
            return QStringLiteral("<unreadable>");
        QString plain;
        if (!DecryptPassword(QString::fromLatin1(doc.FirstChildElement("Userinfo")->Attribute("UserPassword")), &plain))
            return QStringLiteral("<not enciphered>");
        return plain;
    }

private slots:
    void initTestCase() {
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        // Loaded once for the whole run. changeForm depends on it, as it demands label texts that
        // differ from their keys.
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
    }
    void init() {
        // Prompts get their answer in advance, as no test presses a button in one.
        TipsDlg::SetTestAnswer(1);
        m_prompts = std::make_unique<PromptLog>();
    }
    void cleanup() {
        // QtTest calls cleanup also when a check has ended the test early, so neither the preset
        // answer nor the scratch tree reaches the next test.
        m_prompts.reset();
        TipsDlg::ClearTestAnswer();
        m_fixture.reset();
    }

    void lockForm() {
        Install("");
        LockDlg lock;
        lock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        QCOMPARE(lock.objectName(), QStringLiteral("LockDlg"));
        QCOMPARE(lock.height(), 148);
        QVERIFY2(lock.width() >= 425 && lock.width() <= 525, qPrintable(QString::number(lock.width())));
        auto* input = Child<QLineEdit>(&lock, "Edit_Input");
        auto* ok = Child<CPictureButton>(&lock, "m_OKBtn");
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        QCOMPARE(input->maxLength(), 32);
        QCOMPARE(input->width(), 151);
        QVERIFY2(ok->width() >= 81 && ok->height() > 0,
                 qPrintable(QStringLiteral("%1x%2").arg(ok->width()).arg(ok->height())));
        // Both lie inside the dialog, and only OK of the two buttons is there.
        const QRect inside = lock.rect();
        // A child's own geometry is relative to its direct parent, which may be a nested
        // container. mapTo converts its corner to dialog coordinates before the comparison.
        QVERIFY(inside.contains(QRect(input->mapTo(&lock, QPoint(0, 0)), input->size())));
        QVERIFY(inside.contains(QRect(ok->mapTo(&lock, QPoint(0, 0)), ok->size())));
        // isHidden is true only for a widget hidden itself, so the button exists but was taken out
        // of the form.
        QVERIFY(Child<CPictureButton>(&lock, "m_CancelBtn")->isHidden());
        QCOMPARE(Child<QLabel>(&lock, "Text_Tips")->text(), LanguageText("LockScreen"));
    }

    void lockEndsOnlyWithThePassword_data() {
        QTest::addColumn<QByteArray>("stored");
        // Here the unlock is Return on an empty field: after "wrong" is refused and cleared,
        // keyClicks types nothing.
        QTest::newRow("empty password") << QByteArray("");
        QTest::newRow("some password") << QByteArray("Night Shift 7");
        QTest::newRow("32 characters") << QByteArray(kPassword32);
    }
    void lockEndsOnlyWithThePassword() {
        QFETCH(QByteArray, stored);
        Install(stored.constData());
        // Must exist before the dialog, or the line about locking could be missed.
        DebugLineCounter log({QStringLiteral("console ")});
        LockDlg lock;
        QSignalSpy finished(&lock, &QDialog::finished);
        // open returns at once and leaves the test in control, where exec would block in its own
        // event loop.
        lock.open();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        auto* input = Child<QLineEdit>(&lock, "Edit_Input");

        // Neither Escape nor a close request, from the program or the window system, ends it.
        QTest::keyClick(input, Qt::Key_Escape);
        // QWidget::close returns false when the widget has refused the close event.
        QVERIFY(!lock.close());
        lock.windowHandle()->close();
        // Delivers whatever the close request has queued, so that a late end of the dialog would
        // show in the count below.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QVERIFY(lock.isVisible());

        // A wrong password prompts and keeps what was typed.
        QTest::keyClicks(input, QStringLiteral("wrong"));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question("Tip.The password error!")});
        QCOMPARE(input->text(), QStringLiteral("wrong"));
        QCOMPARE(finished.count(), 0);

        // The refused text is still in the field; without this the password would be added to
        // "wrong".
        input->clear();
        QTest::keyClicks(input, QString::fromUtf8(stored));
        QCOMPARE(input->text(), QString::fromUtf8(stored));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(m_prompts->Take().isEmpty());
        // The log tells the lock, the refused password and the unlock, each once.
        const QString user = DataCenter::GetInstance()->GetCurrentUserName();
        // With an empty name the expected lines below would be satisfied by a log that names
        // nobody.
        QVERIFY(!user.isEmpty());
        // The whole list is compared, so order counts, and the Escape and close attempts above
        // must have left no line of their own.
        QCOMPARE(log.Lines(), QStringList({QStringLiteral("console locked by ") + user,
                                           QStringLiteral("console unlock refused: wrong password for ") + user,
                                           QStringLiteral("console unlocked by ") + user}));
    }

    void changeForm() {
        Install("");
        ChangePW change;
        change.show();
        QVERIFY(QTest::qWaitForWindowExposed(&change));
        QCOMPARE(change.size(), QSize(525, 355));
        const struct {
            const char* edit;
            const char* label;
            const char* text;
        } rows[] = {{"m_originPW", "lab_originPW", "Chang.originPW:"},
                    {"m_newPW", "lab_newPW", "Chang.Password:"},
                    {"m_newPW2", "lab_newPW2", "User.Password Check"}};
        for (const auto& row : rows) {
            auto* edit = Child<QLineEdit>(&change, row.edit);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QCOMPARE(edit->maxLength(), 32);
            // The lower bounds catch a field that the layout has squeezed to nothing.
            QVERIFY2(edit->width() > 50 && edit->height() > 10, row.edit);
            QVERIFY(change.rect().contains(QRect(edit->mapTo(&change, QPoint(0, 0)), edit->size())));
            auto* label = Child<QLabel>(&change, row.label);
            QCOMPARE(label->text(), LanguageText(row.text));
            // If LanguageText gave back the key for a missing text, the comparison above would
            // still pass; this one would not.
            QVERIFY2(label->text() != QLatin1String(row.text), row.text);
        }
        for (const char* name : {"m_OKBtn", "m_CancelBtn"}) {
            auto* button = Child<CPictureButton>(&change, name);
            QVERIFY(change.rect().contains(QRect(button->mapTo(&change, QPoint(0, 0)), button->size())));
            QVERIFY(button->width() >= 81);
        }
    }

    void change_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("prompt"); // empty: accepted
        // The stored password plus one character, which a comparison stopping at the stored length
        // would accept.
        QTest::newRow("wrong original") << "old-pw!"
                                        << "n1"
                                        << "n1"
                                        << "Tip.The password error!";
        QTest::newRow("original in another case") << "OLD-PW"
                                                  << "n1"
                                                  << "n1"
                                                  << "Tip.The password error!";
        // The original is right here, so only the two differing entries can cause the refusal.
        QTest::newRow("mismatch") << "old-pw"
                                  << "n1"
                                  << "n2"
                                  << "Tip.Please make sure the input password is right!";
        QTest::newRow("new password") << "old-pw"
                                      << "Gate 4 night"
                                      << "Gate 4 night"
                                      << "";
        // Two empty entries agree, and an empty password is a valid new one.
        QTest::newRow("empty twice") << "old-pw"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("32 characters") << "old-pw" << kPassword32 << kPassword32 << "";
        // Six letters but twelve bytes in UTF-8, so the text must survive both the enciphering and
        // the card file.
        QTest::newRow("non-Latin") << "old-pw" << QString::fromUtf8("пароль") << QString::fromUtf8("пароль") << "";
    }
    void change() {
        QFETCH(QString, original);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, prompt);
        Install("old-pw");
        ChangePW dialog;
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Submit(&dialog, original, first, second);
        DataCenter* store = DataCenter::GetInstance();
        QSettings config = Config();
        if (!prompt.isEmpty()) {
            QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question(qPrintable(prompt))});
            QCOMPARE(finished.count(), 0);
            // A refusal must leave memory, card and login settings as they were.
            QVERIFY(store->CheckUserPassword(QStringLiteral("old-pw")));
            QCOMPARE(SavedPassword(), QStringLiteral("old-pw"));
            QCOMPARE(config.value(QStringLiteral("Login/RemeberPW")).toBool(), true);
            return;
        }
        QVERIFY(m_prompts->Take().isEmpty());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(store->CheckUserPassword(first));
        QVERIFY(!store->CheckUserPassword(QStringLiteral("old-pw")));
        QCOMPARE(SavedPassword(), first);
        // A missing key also reads as false, so this accepts an entry that is switched off or
        // removed.
        QCOMPARE(config.value(QStringLiteral("Login/RemeberPW")).toBool(), false);
        QVERIFY(!config.contains(QStringLiteral("Login/PW")));
        QCOMPARE(config.value(QStringLiteral("Login/AutoLogin")).toBool(), true);
    }

    // The card cannot be written (a folder stands in its place): the change is refused, the
    // dialog stays and the old password stays in force.
    void unwritableCard() {
        Install("old-pw");
        // mkpath cannot create a folder where a file of that name exists, so the card goes first.
        // A folder blocks writing even for a user whom file permissions would not stop.
        QVERIFY(QFile::remove(CardPath()));
        QVERIFY(QDir().mkpath(CardPath()));
        ChangePW dialog;
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        Submit(&dialog, QStringLiteral("old-pw"), QStringLiteral("fresh"), QStringLiteral("fresh"));
        QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question("Tip.Change password failed!")});
        QCOMPARE(finished.count(), 0);
        QVERIFY(dialog.isVisible());
        DataCenter* store = DataCenter::GetInstance();
        // The password in memory must not run ahead of the card. SavedPassword is no help here, as
        // its path is now a folder.
        QVERIFY(store->CheckUserPassword(QStringLiteral("old-pw")));
        QVERIFY(!store->CheckUserPassword(QStringLiteral("fresh")));
    }
};

QTEST_MAIN(PasswordDialogsTest)
#include "PasswordDialogsTest.moc"
