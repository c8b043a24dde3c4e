// The login dialog on a temporary installation tree: its form and two looks, the accounts it finds
// and refuses, the login choices it reads and writes in ../User/Config.ini, automatic login, the
// keys it takes and the strip it is dragged by. Prompts answer themselves (TipsDlg's test answer)
// and are recorded from the debug output.
#include "LoginDialog.h"
#include "AppPaths.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "OrgRecord.h"
#include "PasswordCipher.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "UserCardCases.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// RecordPrompts cuts the "TipsDlg: System.Prompt: " prefix off a message, so these constants must
// equal the rest of the line to the letter, including the leading "Tip.".
const char kCantFind[] = "Tip.Can't find the user!";
const char kWrongPassword[] = "Tip.The password error!";

// What happened, in order: "prompt <text>" for each prompt, "shown" when the dialog appeared.
QStringList g_events;
// Whatever message handler stood before initTestCase() installed RecordPrompts. RecordPrompts
// hands it the messages that are not debug output, so warnings and fatal errors still show up in
// the test log.
QtMessageHandler g_previousHandler = nullptr;

// Sorts each Qt message into g_events by its prefix. "TipsDlg: System.Prompt: Tip.The password
// error!" becomes "prompt Tip.The password error!"; a line without the prefix becomes "output "
// plus its text, which is how loginFixtures later finds the "sign-in failed" lines.
void RecordPrompts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static const QString prefix = QStringLiteral("TipsDlg: System.Prompt: ");
    if (message.startsWith(prefix))
        g_events.append(QStringLiteral("prompt ") + message.mid(prefix.size()));
    else
        g_events.append(QStringLiteral("output ") + message);
    // The type decides only about passing the message on. It has been recorded by now in either
    // case, so tests can search debug lines that never reach the log.
    if (type != QtDebugMsg) // the run-time store's start-up lines would crowd out the rest
        g_previousHandler(type, context, message);
}

// Picks the prompts out of g_events in the order they came. The 7 below is the length of "prompt
// ", so both must change together.
QStringList Prompts() {
    QStringList prompts;
    for (const QString& event : qAsConst(g_events)) {
        if (event.startsWith(QLatin1String("prompt ")))
            prompts.append(event.mid(7));
    }
    return prompts;
}

// Records "shown" when the dialog it watches appears.
class ShowWatcher : public QObject {
protected:
    // Writes into the same list as RecordPrompts, which is what lets automaticLogin check that a
    // prompt came before the dialog appeared.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            g_events.append(QStringLiteral("shown"));
        // False lets the event go on to the dialog; true would swallow the Show event it is only
        // meant to observe.
        return false;
    }
};

// Copies depth first and stops at the first entry that fails, leaving a partial copy behind.
// QFile::copy does not overwrite, so the target must not hold the same files yet. Hidden entries
// are left out, because QDir::AllEntries does not include them.
bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        // The negation belongs to both branches: a folder goes through a recursive call, a file
        // through QFile::copy, and a false from either ends the whole copy.
        if (info.isDir() ? !CopyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

// A user card whose stored password is the given one.
QByteArray Card(const char* name, const char* password, int type) {
    return UserCardBytes(name, password, type);
}

} // namespace

// QtTest calls init() and cleanup() around every data row, so each row has its own tree and
// stores. A test writes its choices with SetConfig first and builds the LoginDialog afterwards,
// because the dialog reads them in its constructor. It then works the dialog through the object
// names of its child widgets and reads the outcome from the dialog's result, the DataCenter
// singleton, Config.ini and g_events.
class LoginDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The handler stays installed for the whole run, so init()
    // empties g_events instead of installing it again.
    void initTestCase() { g_previousHandler = qInstallMessageHandler(RecordPrompts); }

    // A fresh installation for every case: the shipped tree, plus the accounts Guard1 (password
    // "Secret9", a normal user who sees device 3), guard2 ("Pw2"), the look-alikes Twin and TWIN,
    // and cards outside the user folder's own entries (../x and ../User/a/b).
    void init() {
        // The new folder is created before the assignment destroys the old QTemporaryDir, which
        // removes the previous case's tree from the disk.
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // WriteFile, ReadFile, SetConfig and Tree all resolve their paths against m_root, so it
        // has to be set before the first of them is called.
        m_root.setPath(m_tmp->path());
        // The cases change and even delete parts of the tree (missingUserFolder removes the whole
        // User folder), so they work on a copy and leave the source as it is.
        QVERIFY(CopyTree(QStringLiteral(VELMO_INSTALLTREE_DIR), m_root.path()));
        // With the program folder at <tmp>/bin, the dialog's ../User/Config.ini is
        // <tmp>/User/Config.ini, the same file SetConfig writes.
        AppPaths::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
        PasswordKey::Set(QByteArray()); // the installation's key
        WriteFile("User/Guard1/userinfo.xml", Card("Guard1", "Secret9", 0));
        // Device 3 alone makes this account easy to tell from admin, who sees devices 2 to 11.
        // Group ID 99 lies within the range 0 to 199 that StoreContents scans.
        WriteFile("User/Guard1/data.xml", "<GlobalID ID=\"20\" /><DeviceInfo><Device ID=\"3\" /></DeviceInfo>"
                                          "<OrgInfo><Org ID=\"99\" OrgID=\"0\" OrgName=\"Mine\" /></OrgInfo>");
        WriteFile("User/guard2/userinfo.xml", Card("guard2", "Pw2", 0));
        // Twin and TWIN need a file system that tells upper from lower case; on one that doesn't,
        // the second write would replace the first card and the "twin" row would lose its point.
        WriteFile("User/Twin/userinfo.xml", Card("Twin", "", 0));
        WriteFile("User/TWIN/userinfo.xml", Card("TWIN", "", 0));
        // These two cards hold the empty password that the "../x" and "a/b" rows leave in the
        // field. A refusal there must therefore come from the name, not from an absent card or a
        // wrong password.
        WriteFile("x/userinfo.xml", Card("admin", "", 1));
        WriteFile("User/a/b/userinfo.xml", Card("admin", "", 1));
        // Plants a remembered password in the file, so that a login with Save off has a Login/PW
        // key to remove and a refused login has one to leave untouched.
        SetConfig({{"Login/PW", EncryptPassword(QStringLiteral("before"))}});
        TipsDlg::SetTestAnswer(1);
        // Cleared last, so that output from the set-up above is not counted as the dialog's.
        g_events.clear();
    }
    // Both stores are singletons that outlive the dialogs. Without the release, an account loaded
    // by one case would still be there when the next one starts on another tree.
    void cleanup() {
        TipsDlg::ClearTestAnswer();
        DataCenter::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    // Where the parts sit in the plain look and in skin layout type 2.
    void formGeometry_data() {
        // QtTest calls a data function before init() runs for its rows, so the data functions in
        // this class must not rely on m_root or on files in the tree.
        QTest::addColumn<QString>("look");
        QTest::addColumn<QList<QRect>>("geometry"); // in the order of kFormParts
        // Each rectangle is x, y, width, height relative to the part's own parent. The fifth, {80,
        // 200, 81, 31}, belongs to the fifth name in kFormParts, m_OKBtn: 80 from the left, 200
        // from the top, 81 wide and 31 high.
        QTest::newRow("plain") << "" << QList<QRect>{{13, 8, 401, 20},   {30, 40, 361, 241}, {30, 10, 301, 141},
                                                     {55, 150, 281, 21}, {80, 200, 81, 31},  {210, 200, 81, 31}};
        QTest::newRow("type 2") << "OEM_Peltra"
                                << QList<QRect>{{13, 8, 401, 20},    {110, 50, 321, 231}, {100, 20, 211, 141},
                                                {100, 160, 211, 21}, {110, 190, 81, 31},  {220, 190, 81, 31}};
    }
    void formGeometry() {
        QFETCH(QString, look);
        QFETCH(QList<QRect>, geometry);
        // Matched to the row's rectangles by position. The loop below counts the rectangles, so a
        // row with more of them than there are names here would read past the end of this array.
        static const char* const kFormParts[] = {"m_lbTitle",      "widget",  "layoutWidget",
                                                 "layoutWidget_1", "m_OKBtn", "m_CancelBtn"};
        SetConfig({{"UIStyle/OEMType", look}});
        LoginDialog dialog;
        // Both looks share this outer size; windowPlacement uses the same 428 and 308 for its
        // sums.
        QCOMPARE(dialog.size(), QSize(428, 308));
        for (int i = 0; i < geometry.size(); ++i)
            QCOMPARE(Find<QWidget>(dialog, kFormParts[i])->geometry(), geometry[i]);
    }

    // The plain form: frameless window, texts, hidden port row, fields, focus and tab order.
    void formParts() {
        SetConfig({{"Basic/Title", "Velmo3 at the gate"}});
        LoginDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("LoginDialog"));
        // windowFlags() holds the window type and the hints in one value. Masking out the type
        // leaves the hints, and the comparison then fails on any hint besides the frameless one;
        // the type is checked on its own below.
        QCOMPARE(dialog.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::FramelessWindowHint));
        QCOMPARE(dialog.windowType(), Qt::Window);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Velmo3 at the gate"));
        QVERIFY(!dialog.windowIcon().isNull());
        const QMap<QString, QString> texts{{"m_lbTitle", "Login.Video Surveillance System"},
                                           {"m_lbUserName", "Login.Username:"},
                                           {"m_lbPassword", "Login.Password:"},
                                           {"m_lbSavePW", "Login.Save"},
                                           {"m_lbAuto", "Login.Auto"}};
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QCOMPARE(Find<QLabel>(dialog, it.key())->text(), it.value());
        QCOMPARE(Button(dialog, "m_OKBtn")->text(), QStringLiteral("Login.OK"));
        QCOMPARE(Button(dialog, "m_CancelBtn")->text(), QStringLiteral("Login.Cancel"));

        // Layout sizes, visibility and focus settle only once the window is up, so the checks from
        // here on wait for it to be exposed.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The port row takes no room; the other rows, the check row and the buttons do.
        for (const char* hidden : {"m_lbPort", "m_portEdit"})
            QVERIFY2(!Find<QWidget>(dialog, hidden)->isVisibleTo(&dialog), hidden);
        for (const char* shown : {"m_lbUserName", "m_usrCombo", "m_lbPassword", "m_PswEdit", "m_SaveBtn", "m_lbSavePW",
                                  "m_Autobtn", "m_lbAuto", "m_OKBtn", "m_CancelBtn"}) {
            QWidget* part = Find<QWidget>(dialog, shown);
            QVERIFY2(part->isVisibleTo(&dialog) && part->width() > 0 && part->height() > 0, shown);
            // A part may sit inside nested widgets, where its geometry() counts from the parent.
            // mapTo brings its corner into the dialog's coordinates, so a part cut off by the
            // dialog's edge is noticed.
            QVERIFY2(dialog.rect().contains(QRect(part->mapTo(&dialog, QPoint()), part->size())), shown);
        }
        QCOMPARE(Button(dialog, "m_SaveBtn")->size(), QSize(16, 16)); // the skin's check pictures
        QCOMPARE(Find<QLineEdit>(dialog, "m_PswEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(Find<QComboBox>(dialog, "m_usrCombo")->isEditable());
        QCOMPARE(Button(dialog, "m_OKBtn")->focusPolicy(), Qt::StrongFocus);
        // NoFocus keeps the two check buttons from taking the focus on a click and takes them out
        // of the Tab order checked below.
        QCOMPARE(Button(dialog, "m_SaveBtn")->focusPolicy(), Qt::NoFocus);
        QCOMPARE(Button(dialog, "m_Autobtn")->focusPolicy(), Qt::NoFocus);
        // OK has the focus from the start, so Return logs in with the remembered values without
        // touching the mouse.
        QCOMPARE(QApplication::focusWidget(), Button(dialog, "m_OKBtn"));
        // Tab order: name, password, OK, Cancel (the port field is hidden).
        auto* name = Find<QComboBox>(dialog, "m_usrCombo");
        name->setFocus();
        QStringList order;
        // Each pass notes the focused field and then presses Tab, so four passes record four
        // fields. The fourth Tab moves on from Cancel, and where it leads is not checked.
        for (int i = 0; i < 4; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // The focus widget of an editable combo box can be the box itself or the line edit
            // inside it; both are recorded under the box's name.
            order << (focus == name->lineEdit() ? QStringLiteral("m_usrCombo") : focus->objectName());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"m_usrCombo", "m_PswEdit", "m_OKBtn", "m_CancelBtn"}));

        // The name field takes letters and digits only.
        name->clearEditText();
        // Sent as key presses, because QLineEdit applies its validator to typed input and not to
        // text set from code. The slashes, dots and the blank are dropped one by one: "ab/../C9 x"
        // leaves "abC9x".
        QTest::keyClicks(name, QStringLiteral("ab/../C9 x"));
        QCOMPARE(name->currentText(), QStringLiteral("abC9x"));
    }

    // Both looks show loginDlg_back.png: the plain one through the style sheet start-up sets,
    // type 2 painted by the dialog over a translucent window.
    void backgroundAndType2Look_data() {
        QTest::addColumn<QString>("look");
        QTest::newRow("plain") << "";
        QTest::newRow("type 2") << "OEM_Peltra";
    }
    void backgroundAndType2Look() {
        QFETCH(QString, look);
        SetConfig({{"UIStyle/OEMType", look}});
        const QString picture = m_root.filePath(QStringLiteral("Resources/loginDlg_back.png"));
        LoginDialog dialog;
        // The test applies the style sheet itself, as no start-up code runs here. The selector
        // depends on the object name "LoginDialog", which formParts checks.
        dialog.setStyleSheet(
            QStringLiteral("QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}")
                .arg(m_root.filePath(QStringLiteral("bin"))));
        // An empty look stands for the plain form. The checks below use this one flag to choose
        // between the two sets of expectations.
        const bool peltra = !look.isEmpty();
        QCOMPARE(dialog.testAttribute(Qt::WA_TranslucentBackground), peltra);
        QCOMPARE(Find<QLabel>(dialog, "m_lbTitle")->text().isEmpty(), peltra);
        QCOMPARE(Find<QWidget>(dialog, "widget")->styleSheet(),
                 peltra ? QStringLiteral("QLabel{color:#FFFFFF;}") : QString());
        for (const char* name : {"m_OKBtn", "m_CancelBtn"}) {
            const QString style = Button(dialog, name)->styleSheet();
            const QString expected = m_root.filePath(peltra ? QStringLiteral("Resources/buttons/Peltra_login.png")
                                                            : QStringLiteral("Resources/buttons/sys_bdbtn_normal.png"));
            // The path is compared in its cleaned form, without "bin/..", and up to the closing
            // bracket, so a longer file name that merely starts the same does not pass.
            QVERIFY2(style.contains(QStringLiteral("url(") + QDir::cleanPath(expected) + QLatin1Char(')')),
                     qPrintable(style));
            // A style sheet naming a picture that can't be loaded still contains the right text,
            // so the file is loaded here as well.
            QVERIFY(!QPixmap(expected).isNull());
        }
        // grab() renders the dialog into a pixmap without showing it on the screen.
        const QImage shown = dialog.grab().toImage();
        const QImage back(picture);
        QVERIFY(!back.isNull());
        // The points lie outside the title label and "widget" in both looks. For (420, 35): the
        // title ends at x 413 and y 27, and "widget" starts at y 40 in the plain look and y 50 in
        // type 2. Building a QColor from the pixel drops its alpha, so the translucent window
        // compares by colour only.
        for (const QPoint& at : {QPoint(2, 2), QPoint(420, 35), QPoint(5, 300)})
            QCOMPARE(QColor(shown.pixel(at)).rgb(), QColor(back.pixel(at)).rgb());
        if (peltra) {
            const QColor white(Qt::white);
            // The label doesn't carry the colour itself; it must come down to it from the style
            // sheet set on "widget".
            QCOMPARE(Find<QLabel>(dialog, "m_lbUserName")->palette().color(QPalette::WindowText), white);
        }
    }

    // The accounts the OK handler finds and refuses, and what it leaves in Config.ini.
    void loginFixtures_data() {
        QTest::addColumn<QString>("name");     // the name field (typed when it can be typed)
        QTest::addColumn<QString>("password"); // typed
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("prompt");      // empty: none
        QTest::addColumn<QString>("currentUser"); // the data store's afterwards
        QTest::addColumn<QString>("folder");      // relative to the installation; empty: none named
        QTest::addColumn<bool>("loaded");         // the user's data was loaded

        // A well-formed name without an account still becomes the current user and names a folder,
        // but no folder is made and no data is loaded.
        QTest::newRow("unknown name") << "nobody"
                                      << "" << false << false << false << kCantFind << "nobody"
                                      << "User/nobody" << false;
        QTest::newRow("empty name") << ""
                                    << "" << false << false << false << kCantFind << ""
                                    << "" << false;
        // For a name that may not be used as a folder, the store keeps no user and no folder at
        // all, unlike the "nobody" row above.
        QTest::newRow("name leaving the user folder") << "../x"
                                                      << "" << false << false << false << kCantFind << ""
                                                      << "" << false;
        QTest::newRow("name with a sub-folder") << "a/b"
                                                << "" << false << false << false << kCantFind << ""
                                                << "" << false;
        // With case ignored, "twin" fits both Twin and TWIN and equals neither, so no account is
        // chosen, and the folder named is the typed one.
        QTest::newRow("two folders differ only in case") << "twin"
                                                         << "" << false << false << false << kCantFind << "twin"
                                                         << "User/twin" << false;
        // Loaded is true although the login is refused: the user's data comes in before the
        // password is judged.
        QTest::newRow("wrong password") << "admin"
                                        << "guess" << true << false << false << kWrongPassword << "admin"
                                        << "User/admin" << true;
        // The password must match in case, while the name is kept in lower case as the current
        // user; the folder keeps the spelling it has on disk.
        QTest::newRow("password in other case") << "Guard1"
                                                << "secret9" << false << false << false << kWrongPassword << "guard1"
                                                << "User/Guard1" << true;
        QTest::newRow("empty stored password, typed one") << "admin"
                                                          << "x" << false << false << false << kWrongPassword << "admin"
                                                          << "User/admin" << true;
        // An empty field is a real password here: it matches a stored empty one, whereas the row
        // above types "x" against the same card and is refused.
        QTest::newRow("empty stored password, empty field, Save off") << "admin"
                                                                      << "" << false << false << true << ""
                                                                      << "admin"
                                                                      << "User/admin" << true;
        QTest::newRow("right password, Save on") << "admin"
                                                 << "" << true << true << true << ""
                                                 << "admin"
                                                 << "User/admin" << true;
        QTest::newRow("Guard1") << "Guard1"
                                << "Secret9" << true << false << true << ""
                                << "guard1"
                                << "User/Guard1" << true;
        // The only folder that fits GUARD2 with case ignored is guard2, so it is taken. Compare
        // "twin", where two folders fit.
        QTest::newRow("folder in other case") << "GUARD2"
                                              << "Pw2" << false << false << true << ""
                                              << "guard2"
                                              << "User/guard2" << true;
    }
    // Fills the form, clicks OK once and compares the prompts, the refusal line, the store, the
    // file tree and Config.ini with the row. A refused row returns before the checks on what a
    // successful login writes.
    void loginFixtures() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, save);
        QFETCH(bool, autoLogin);
        QFETCH(bool, accepted);
        QFETCH(QString, prompt);
        QFETCH(QString, currentUser);
        QFETCH(QString, folder);
        QFETCH(bool, loaded);

        // The name goes into the file first, because names such as "../x" can't be typed and reach
        // the field only through the constructor.
        SetConfig({{"Login/User", name}});
        LoginDialog dialog;
        auto* combo = Find<QComboBox>(dialog, "m_usrCombo");
        // Valid names are typed over the text from the file, so those rows go through the field's
        // key handling too.
        if (DataCenter::IsValidUserName(name)) {
            combo->clearEditText();
            QTest::keyClicks(combo, name);
        }
        QCOMPARE(combo->currentText(), name);
        Find<QLineEdit>(dialog, "m_PswEdit")->setText(password);
        // The states are set directly, since a click on one check can change the other (see
        // saveAndAutoCoupling).
        Button(dialog, "m_SaveBtn")->setChecked(save);
        Button(dialog, "m_Autobtn")->setChecked(autoLogin);
        // Both snapshots are taken with the form filled and just before the click, so a difference
        // afterwards can only come from the login attempt.
        const QByteArray configBefore = ReadFile("User/Config.ini");
        const QStringList treeBefore = Tree();

        QTest::mouseClick(Button(dialog, "m_OKBtn"), Qt::LeftButton);

        // No dialog loop runs here. The click is handled before mouseClick returns, so result()
        // already holds the outcome.
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(Prompts(), prompt.isEmpty() ? QStringList() : QStringList{prompt});
        // A refused sign-in leaves one line with the name as typed, never the password.
        QStringList refusals;
        for (const QString& event : qAsConst(g_events))
            if (event.startsWith(QLatin1String("output sign-in failed: ")))
                refusals << event;
        // Exactly one line for a refusal, none for a success. A failed QCOMPARE returns from the
        // test, so refusals[0] below is reached only when it exists.
        QCOMPARE(refusals.size(), accepted ? 0 : 1);
        if (!accepted) {
            // The quotes are part of the search, so the empty name has to appear as "" in the
            // line.
            QVERIFY2(refusals[0].contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(refusals[0]));
            // An empty password is skipped because every string contains the empty string, and the
            // check would fail without meaning anything.
            QVERIFY2(password.isEmpty() || !refusals[0].contains(password), qPrintable(refusals[0]));
        }
        DataCenter* data = DataCenter::GetInstance();
        QCOMPARE(data->GetCurrentUserName(), currentUser);
        QCOMPARE(data->UserFolder(), folder.isEmpty() ? QString() : m_root.filePath(folder));
        // An empty UserName on the store's card is the sign that no user data was loaded.
        QCOMPARE(data->GetUserCard()->UserName.isEmpty(), !loaded);
        if (!loaded)
            QCOMPARE(Tree(), treeBefore); // no folder or file made, nothing read into the store
        if (!accepted) {
            // Compared byte for byte, so the password planted by init() and the previous user name
            // must survive a refused login.
            QCOMPARE(ReadFile("User/Config.ini"), configBefore);
            return;
        }
        const QSettings config(m_root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        // The file keeps the name as typed: the row GUARD2 expects "GUARD2" here although the
        // current user is "guard2".
        QCOMPARE(config.value(QStringLiteral("Login/User")).toString(), name);
        // The key is spelt "RemeberPW" in the file. The tests have to use that spelling, or they
        // would read and write a key the dialog doesn't look at.
        QCOMPARE(config.value(QStringLiteral("Login/RemeberPW")).toBool(), save);
        QCOMPARE(config.value(QStringLiteral("Login/AutoLogin")).toBool(), autoLogin);
        // With Save off the key must be gone, not merely emptied, which also covers the one init()
        // wrote.
        QCOMPARE(config.contains(QStringLiteral("Login/PW")), save);
        if (save) {
            // The start value differs from every password in the rows. Without it, an untouched
            // output string would look the same as a correctly decrypted empty password.
            QString remembered = QStringLiteral("(none)");
            QVERIFY(DecryptPassword(config.value(QStringLiteral("Login/PW")).toString(), &remembered));
            QCOMPARE(remembered, password);
        }
    }

    // The remembered password is read only with remember password on, into the hidden field, and
    // never into the debug output; the check states are taken from the file as they stand.
    void settingsReadAtConstruction_data() {
        QTest::addColumn<QString>("rememberPW");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("autoLogin");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("saveChecked");
        QTest::addColumn<bool>("autoChecked");
        const QString secret = EncryptPassword(QStringLiteral("Secret9"));
        QTest::newRow("remembered") << "true" << secret << "false"
                                    << "Secret9" << true << false;
        QTest::newRow("remembered, automatic") << "1" << secret << "1"
                                               << "Secret9" << true << true;
        QTest::newRow("not remembered") << "false" << secret << "false"
                                        << "" << false << false;
        // Reading does not apply the coupling that clicks have, so automatic login can be on here
        // with remember off.
        QTest::newRow("automatic without remembered password") << "false" << secret << "true"
                                                               << "" << false << true;
        // In this row and the next a password that can't be decoded leaves the field empty, yet
        // the remember check stays on as the file says.
        QTest::newRow("not hexadecimal") << "true"
                                         << "XYZ1"
                                         << "false"
                                         << "" << true << false;
        QTest::newRow("not whole blocks") << "true"
                                          << "ABCDEF"
                                          << "false"
                                          << "" << true << false;
        // Null strings, not empty ones: the test asks isNull() to tell this row from one that
        // writes an empty value.
        QTest::newRow("keys missing") << QString() << QString() << QString() << "" << false << false;
    }
    void settingsReadAtConstruction() {
        QFETCH(QString, rememberPW);
        QFETCH(QString, pw);
        QFETCH(QString, autoLogin);
        QFETCH(QString, field);
        QFETCH(bool, saveChecked);
        QFETCH(bool, autoChecked);
        // Removed first, because the copied Config.ini and init() may have set these keys, and the
        // last row needs them absent.
        RemoveConfigKeys({"Login/RemeberPW", "Login/PW", "Login/AutoLogin"});
        if (!rememberPW.isNull()) // the row without keys leaves them out
            SetConfig({{"Login/RemeberPW", rememberPW}, {"Login/PW", pw}, {"Login/AutoLogin", autoLogin}});
        // Emptied right before the dialog is built, so the search for the password at the end
        // covers exactly what the dialog put out.
        g_events.clear();
        LoginDialog dialog;
        auto* edit = Find<QLineEdit>(dialog, "m_PswEdit");
        QCOMPARE(edit->text(), field);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(Button(dialog, "m_SaveBtn")->isChecked(), saveChecked);
        QCOMPARE(Button(dialog, "m_Autobtn")->isChecked(), autoChecked);
        QCOMPARE(Find<QComboBox>(dialog, "m_usrCombo")->count(), 1);
        // No row sets Login/User, so this is the name a fresh copy of the tree gives.
        QCOMPARE(Find<QComboBox>(dialog, "m_usrCombo")->currentText(), QStringLiteral("admin"));
        for (const QString& event : qAsConst(g_events))
            QVERIFY2(!event.contains(QLatin1String("Secret9")), qPrintable(event));
    }

    // Clicks keep automatic login from being on while remember password is off.
    void saveAndAutoCoupling_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("saveAfter");
        QTest::addColumn<bool>("autoAfter");
        // Both start off; the click turns automatic login on, and remember follows it. The next
        // row goes the other way: turning remember off takes automatic login with it. The last two
        // rows show that the opposite clicks leave the other check alone.
        QTest::newRow("automatic on checks remember") << false << false << "m_Autobtn" << true << true;
        QTest::newRow("remember off unchecks automatic") << true << true << "m_SaveBtn" << false << false;
        QTest::newRow("remember on alone") << false << false << "m_SaveBtn" << true << false;
        QTest::newRow("automatic off alone") << true << true << "m_Autobtn" << true << false;
    }
    void saveAndAutoCoupling() {
        QFETCH(bool, save);
        QFETCH(bool, autoLogin);
        QFETCH(QString, click);
        QFETCH(bool, saveAfter);
        QFETCH(bool, autoAfter);
        SetConfig({{"Login/RemeberPW", save}, {"Login/AutoLogin", autoLogin}});
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The starting states are checked before the click, so a wrong reading of the file is not
        // mistaken for wrong coupling.
        QCOMPARE(Button(dialog, "m_SaveBtn")->isChecked(), save);
        QCOMPARE(Button(dialog, "m_Autobtn")->isChecked(), autoLogin);
        // The temporary byte array from toLatin1() lives until the end of the full statement, so
        // the pointer stays valid for the lookup.
        QTest::mouseClick(Button(dialog, click.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(Button(dialog, "m_SaveBtn")->isChecked(), saveAfter);
        QCOMPARE(Button(dialog, "m_Autobtn")->isChecked(), autoAfter);
    }

    void keys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome"); // accepted, rejected or open
        QTest::newRow("Return on OK") << "m_OKBtn" << int(Qt::Key_Return) << "accepted";
        QTest::newRow("Enter on OK") << "m_OKBtn" << int(Qt::Key_Enter) << "accepted";
        QTest::newRow("Return on Cancel") << "m_CancelBtn" << int(Qt::Key_Return) << "rejected";
        QTest::newRow("Return in the password") << "m_PswEdit" << int(Qt::Key_Return) << "accepted";
        QTest::newRow("Enter in the password") << "m_PswEdit" << int(Qt::Key_Enter) << "accepted";
        // Return in the name field neither logs in nor closes the dialog, unlike Return in the
        // password field.
        QTest::newRow("Return in the name") << "m_usrCombo" << int(Qt::Key_Return) << "open";
        // QDialog rejects on Escape by default; this dialog has to stay open.
        QTest::newRow("Escape on OK") << "m_OKBtn" << int(Qt::Key_Escape) << "open";
        QTest::newRow("Escape in the password") << "m_PswEdit" << int(Qt::Key_Escape) << "open";
    }
    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        LoginDialog dialog; // admin, empty password: OK logs in
        // The spies count the signals, so a key handled twice, once by the field and once by the
        // dialog, would show as 2 instead of 1.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* target = Find<QWidget>(dialog, focus.toLatin1().constData());
        target->setFocus();
        // Sent to the widget that really has the focus, which for the editable name box can be its
        // inner line edit and not the target itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(accepted.count(), outcome == QLatin1String("accepted") ? 1 : 0);
        QCOMPARE(rejected.count(), outcome == QLatin1String("rejected") ? 1 : 0);
        // An editable combo box normally adds its text to the list on Return, which would make
        // this 2.
        QCOMPARE(Find<QComboBox>(dialog, "m_usrCombo")->count(), 1); // Enter adds no name
        QVERIFY(Prompts().isEmpty());
    }

    void dragOnlyByTheTopStrip_data() {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<bool>("moves");
        // The rows pin the strip to y 0 up to and including 29, thirty lines in all; a press at 30
        // no longer starts a drag.
        QTest::newRow("top edge") << 0 << true;
        QTest::newRow("title") << 15 << true;
        QTest::newRow("last line of the strip") << 29 << true;
        QTest::newRow("first line below") << 30 << false;
        QTest::newRow("form") << 150 << false;
    }
    void dragOnlyByTheTopStrip() {
        QFETCH(int, pressY);
        QFETCH(bool, moves);
        LoginDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.move(100, 100);
        // Read back instead of assuming (100, 100), so the comparison holds even if the window
        // system places the dialog elsewhere.
        const QPoint start = dialog.pos();
        const QPoint press(300, pressY); // on no child widget
        SendMouse(&dialog, QEvent::MouseButtonPress, press, Qt::LeftButton);
        // From a press at (300, 29) the pointer goes to (340, 54), below the strip, and the dialog
        // must still follow by (40, 25): where the button went down decides, not where the pointer
        // is now.
        SendMouse(&dialog, QEvent::MouseMove, press + QPoint(40, 25), Qt::LeftButton);
        QCOMPARE(dialog.pos(), moves ? start + QPoint(40, 25) : start);
        SendMouse(&dialog, QEvent::MouseButtonRelease, press + QPoint(40, 25), Qt::LeftButton);
        const QPoint after = dialog.pos();
        // SendMouse reports the left button as held for this move too, so only the dialog's own
        // handling of the release can keep it still.
        SendMouse(&dialog, QEvent::MouseMove, press + QPoint(90, 90), Qt::LeftButton);
        QCOMPARE(dialog.pos(), after); // the release ended the drag
    }

    // Centred in the primary screen's available area; a window larger than the screen at 0,0. The
    // test is also run under a screen smaller than the window (LOGIN_TEST_SMALL_SCREEN set).
    void windowPlacement() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const bool small = qEnvironmentVariableIsSet("LOGIN_TEST_SMALL_SCREEN");
        // Makes sure the environment variable and the real screen agree, as otherwise the wrong
        // expectation would be used below. A screen too small in only one direction doesn't count
        // as small.
        QCOMPARE(small, area.width() < 428 && area.height() < 308);
        LoginDialog dialog;
        // On an available area of 1920 by 1040 at 0,0 this gives x (1920 - 428) / 2 = 746 and y
        // (1040 - 308) / 2 = 366.
        const QPoint expected =
            small ? QPoint(0, 0) : area.topLeft() + QPoint((area.width() - 428) / 2, (area.height() - 308) / 2);
        QCOMPARE(dialog.pos(), expected);
    }

    // Without ../User no account exists yet: the folder is made, OK stays off, Cancel leaves.
    void missingUserFolder() {
        // Must happen before the dialog is built, because the constructor is what creates the
        // folder again.
        QVERIFY(QDir(m_root.filePath(QStringLiteral("User"))).removeRecursively());
        LoginDialog dialog;
        QVERIFY(QFileInfo(m_root.filePath(QStringLiteral("User"))).isDir());
        CPictureButton* ok = Button(dialog, "m_OKBtn");
        QVERIFY(!ok->isEnabled());
        // Queued before Exec() and run inside its loop. The Cancel click is what ends that loop;
        // without it Exec() would not return.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(ok, Qt::LeftButton); // does nothing
            QTest::mouseClick(Button(dialog, "m_CancelBtn"), Qt::LeftButton);
        });
        // 0 shows that Cancel closed the dialog; a working OK would have given 1 or a prompt.
        QCOMPARE(dialog.Exec(), 0);
        QVERIFY(Prompts().isEmpty());
        QVERIFY(DataCenter::GetInstance()->GetCurrentUserName().isEmpty());
    }

    // A user card that did not load cleanly answers every password with the password error.
    void damagedCardRefusesTheLogin() {
        // Each pass overwrites admin's card and uses a new dialog with the empty password. The
        // card case itself says whether that login should succeed, so the list can hold cards that
        // still work.
        for (const UserCardCase& card : UserCardCases()) {
            WriteFile("User/admin/userinfo.xml", card.bytes);
            g_events.clear();
            LoginDialog dialog;
            LogIn(dialog, QStringLiteral("admin"), QString());
            QVERIFY2((dialog.result() == QDialog::Accepted) == card.signsIn, card.name);
            QCOMPARE(Prompts(), card.signsIn ? QStringList() : QStringList{kWrongPassword});
            // Drops the account just loaded, so the next pass reads its own card instead of
            // finding the data of this one.
            DataCenter::ReleaseInstance();
        }
    }

    // Automatic login: the remembered password logs in without showing the dialog; a failing one
    // shows its prompt, then the dialog, in which a manual login succeeds.
    void automaticLogin_data() {
        QTest::addColumn<bool>("rememberPW");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("right remembered password") << true << "" << QStringList();
        // With remember off, "stale" is not read into the field, so the field stays empty and
        // matches admin's empty password.
        QTest::newRow("password not remembered, empty one right") << false << "stale" << QStringList();
        // The order matters: the prompt for the failed attempt comes first, then the dialog
        // appears, then the manual login runs.
        QTest::newRow("wrong remembered password")
            << true << "stale" << QStringList{QStringLiteral("prompt ") + kWrongPassword, "shown", "typed"};
    }
    void automaticLogin() {
        QFETCH(bool, rememberPW);
        QFETCH(QString, remembered);
        QFETCH(QStringList, events);
        SetConfig(
            {{"Login/AutoLogin", true}, {"Login/RemeberPW", rememberPW}, {"Login/PW", EncryptPassword(remembered)}});
        LoginDialog dialog;
        ShowWatcher watcher;
        // Installed before Exec(), which is the call that may show the dialog.
        dialog.installEventFilter(&watcher);
        g_events.clear();
        // Runs in the dialog's own loop, if it is shown: the right password typed over the remembered one.
        QTimer::singleShot(0, &dialog, [&] {
            // If the automatic login succeeds, no loop runs and this shot is still waiting when
            // Exec() returns. It then fires in processEvents() below with the dialog hidden and
            // must not add "typed".
            if (!dialog.isVisible())
                return;
            g_events.append(QStringLiteral("typed"));
            // Clearing the field is typing the right password, as admin's is empty.
            Find<QLineEdit>(dialog, "m_PswEdit")->clear();
            QTest::mouseClick(Button(dialog, "m_OKBtn"), Qt::LeftButton);
        });
        QCOMPARE(dialog.Exec(), 1);
        // Drops the "output" lines, whose number and wording this test doesn't fix.
        QStringList seen = g_events.filter(QRegularExpression(QStringLiteral("^(prompt|shown|typed)")));
        QCOMPARE(seen, events);
        QCOMPARE(DataCenter::GetInstance()->GetCurrentUserName(), QStringLiteral("admin"));
        QCOMPARE(DataCenter::GetInstance()->GetDeviceIds(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QCoreApplication::processEvents(); // the unused single shot, if any, does nothing now
    }

    // A refused password for one account followed by the right one for another leaves exactly
    // what a direct login of the second account gives.
    void wrongPasswordThenAnotherAccount_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("secondPassword");
        QTest::addColumn<QList<int>>("devices");
        QTest::newRow("system manager, then Guard1") << "admin"
                                                     << "Guard1"
                                                     << "Secret9" << QList<int>{3};
        QTest::newRow("Guard1, then system manager") << "Guard1"
                                                     << "admin"
                                                     << "" << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    }
    void wrongPasswordThenAnotherAccount() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, secondPassword);
        QFETCH(QList<int>, devices);
        // The reference for the comparison at the end: the store's contents after logging in to
        // the second account alone. The dialog is gone once the lambda returns.
        const QStringList direct = [&] {
            LoginDialog dialog;
            LogIn(dialog, second, secondPassword);
            // QCOMPARE contains a plain return, which does not compile in a lambda returning a
            // QStringList, so it sits in a void lambda of its own. A failure is still recorded,
            // but the outer lambda goes on.
            [&] { QCOMPARE(dialog.result(), int(QDialog::Accepted)); }();
            return StoreContents();
        }();
        // Empties the store so that the second part starts as the first one did; otherwise the
        // reference login's data would still be in it.
        DataCenter::ReleaseInstance();

        LoginDialog dialog;
        LogIn(dialog, first, QStringLiteral("wrong"));
        QCOMPARE(Prompts(), QStringList{kWrongPassword});
        // The refused login must have loaded something, or the test would not show that the second
        // login replaces it.
        QVERIFY(!DataCenter::GetInstance()->GetDeviceIds().isEmpty()); // the first account's data
        LogIn(dialog, second, secondPassword);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // For Guard1 after admin this has to be {3} alone, not 3 added to admin's ten devices.
        QCOMPARE(DataCenter::GetInstance()->GetDeviceIds(), devices);
        QCOMPARE(StoreContents(), direct);
    }

private:
    // Searches all levels below the dialog for a child with this name and class. A miss ends the
    // program through qFatal, so callers use the pointer without a check. The widget still belongs
    // to the dialog and must not be kept beyond it.
    template <class Widget> static Widget* Find(const QWidget& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // Takes names that come as QString from data columns and passes them on to the search above.
    template <class Widget> static Widget* Find(const QWidget& dialog, const QString& name) {
        return Find<Widget>(dialog, name.toLatin1().constData());
    }
    static CPictureButton* Button(const QWidget& dialog, const char* name) {
        return Find<CPictureButton>(dialog, name);
    }

    // Types the name, so only characters the field accepts arrive, and sets the password directly.
    // It leaves the check buttons alone and does not judge the outcome; callers look at result().
    // Clearing the old name first lets it be used twice on one dialog.
    static void LogIn(LoginDialog& dialog, const QString& name, const QString& password) {
        auto* combo = Find<QComboBox>(dialog, "m_usrCombo");
        combo->clearEditText();
        QTest::keyClicks(combo, name);
        Find<QLineEdit>(dialog, "m_PswEdit")->setText(password);
        QTest::mouseClick(Button(dialog, "m_OKBtn"), Qt::LeftButton);
    }

    // The data store's devices and groups, one line each.
    static QStringList StoreContents() {
        DataCenter* data = DataCenter::GetInstance();
        QStringList lines;
        for (int id : data->GetDeviceIds()) {
            DEVICE_INFO* device = data->GetDevice(id);
            lines << QStringLiteral("device %1 %2").arg(id).arg(QString::fromUtf8(device->DevName));
            // Each record from GetDevice is given back here, after its name has been copied into
            // the line; the pointer must not be used past this call.
            DataCenter::ReleaseDevice(device);
        }
        // Tries every ID from 0 to 199 and keeps those for which GetOrg returns 0. Groups with
        // higher IDs would be left out of the comparison, so test data should stay below 200.
        for (int id = 0; id < 200; ++id) {
            OrgRecord org;
            if (data->GetOrg(id, &org) == 0)
                lines << QStringLiteral("group %1 %2").arg(id).arg(QString::fromUtf8(org.OrgName));
        }
        return lines;
    }

    static void SendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button) {
        // A move carries the held button: without one, a widget that does not track the mouse gets none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // As in real Qt events, a move names no button of its own and a release no longer lists
        // its button as held.
        QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        // Delivered straight to the widget given, so a child lying at that point does not get the
        // event first.
        QApplication::sendEvent(widget, &event);
    }

    // Creates the folders on the way and replaces a file that is already there. A failed open
    // marks the test as failed but returns only from this helper, not from its caller.
    void WriteFile(const char* relative, const QByteArray& bytes) {
        const QString path = m_root.filePath(QLatin1String(relative));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray ReadFile(const char* relative) const {
        QFile file(m_root.filePath(QLatin1String(relative)));
        // The marker keeps an absent file apart from an empty one, so a comparison of before and
        // after also notices a file being created or removed.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Every file and folder of the installation with its size and change time.
    QStringList Tree() const {
        QStringList entries;
        QDirIterator it(m_root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // The change time in milliseconds also gives away a file that was rewritten with the
            // same size.
            entries << QStringLiteral("%1 %2 %3")
                           .arg(it.filePath())
                           .arg(it.fileInfo().size())
                           .arg(it.fileInfo().lastModified().toMSecsSinceEpoch());
        }
        // QDirIterator promises no order, so two listings can be compared only after sorting.
        entries.sort();
        return entries;
    }
    // The part before the slash is the section in the file, the rest the key. The QSettings object
    // is destroyed on return and writes its changes out then, so a dialog built afterwards reads
    // them.
    void SetConfig(const QList<QPair<const char*, QVariant>>& values) {
        QSettings config(m_root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        for (const auto& value : values)
            config.setValue(QLatin1String(value.first), value.second);
    }
    // Keys that are not in the file are passed over without effect.
    void RemoveConfigKeys(const QStringList& keys) {
        QSettings config(m_root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        for (const QString& key : keys)
            config.remove(key);
    }

    // Owns the folder on disk: replacing or destroying it deletes the whole tree.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Only a path into m_tmp's folder, set anew by each init(); it does not keep the folder alive.
    QDir m_root;
};

// Creates the application object that the widgets need and runs the private slots above as tests.
QTEST_MAIN(LoginDialogTest)
#include "LoginDialogTest.moc"
