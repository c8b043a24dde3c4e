// The system menu of the whole client program on a private X server, against the simulator and the
// backup program's stand-in, with the live layout kept across restarts (Basic/RecoverPreview on):
// "admin" signs in with a password, opens two DVR channels in panes 0 and 3 of a four-pane grid and
// logs out from the key button's menu; the backup program quits, the client starts itself again
// with "-Auto" and shows the login dialog; after the second sign-in both panes show the same channels
// again with moving video. "Lock screen" then locks the client: Escape and a wrong password leave
// the lock up (the wrong one with its prompt), video keeps moving behind it, and the right password
// ends it. What the client shows is read from its watch reports and the captures; captures stay in
// captures/.
#include "ClientProgramFixture.h"
#include "PasswordCipher.h"
#include "ScreenSamples.h"

#include <QXmlStreamReader>

namespace {

const QString kPassword = QStringLiteral("Lock-7pass");
constexpr int kPanes = 4;
// The DVR channels opened, by pane.
const QList<std::pair<int, int>> kOpened{{0, 0}, {3, 2}};

QString Text(const char* english) {
    return QString::fromUtf8(english);
}

// The live panes of the main window, pane 0 first.
QList<Part> Panes(const Window& main) {
    return main.OfClass(QStringLiteral("CMonitorWidget"));
}

// The texts of the widgets inside a pane (its title among them).
QStringList PaneTexts(const Window& main, int pane) {
    QStringList texts;
    int index = -1;
    for (const Part& part : main.parts) {
        if (part.className == QLatin1String("CMonitorWidget"))
            ++index;
        else if (index == pane && !part.text.isEmpty())
            texts << part.text;
        else if (index > pane)
            break;
    }
    return texts;
}

// The largest part of area that other does not cover.
QRect Uncovered(const QRect& area, const QRect& other) {
    if (!area.intersects(other))
        return area;
    const QRect parts[] = {QRect(area.left(), area.top(), area.width(), other.top() - area.top()),
                           QRect(area.left(), other.bottom() + 1, area.width(), area.bottom() - other.bottom()),
                           QRect(area.left(), area.top(), other.left() - area.left(), area.height()),
                           QRect(other.right() + 1, area.top(), area.right() - other.right(), area.height())};
    QRect best;
    for (const QRect& part : parts) {
        if (part.isValid() && part.width() * part.height() > best.width() * best.height())
            best = part;
    }
    return best;
}

} // namespace

class SystemMenuClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT

    QStringList m_channelNames; // the DVR's channels as the device tree shows them

    static const Window* Main(const Watch& w) { return w.Find(QStringLiteral("CMainWidget")); }
    QString Title(int channel) const { return QStringLiteral("Test DVR:") + m_channelNames.value(channel); }

    // The DVR's channel rows of the device tree.
    static QList<Part> ChannelRows(const Window& main) {
        QList<Part> rows;
        for (const Part& part : main.OfClass(QStringLiteral("TreeItem"))) {
            if (part.text.startsWith(QLatin1String("Root/Test DVR/")))
                rows << part;
        }
        return rows;
    }

    // Whether the panes show the channels of kOpened: titled, and in the grid of kPanes panes.
    bool ShowsOpened(const Watch& w) const {
        const Window* main = Main(w);
        if (!main)
            return false;
        const QList<Part> panes = Panes(*main);
        int shown = 0;
        for (const Part& pane : panes)
            shown += pane.Visible() ? 1 : 0;
        if (shown != kPanes)
            return false;
        for (const auto& [pane, channel] : kOpened) {
            if (!PaneTexts(*main, pane).contains(Title(channel)))
                return false;
        }
        return true;
    }

    // The pictures of the opened panes, apart from what covers them, move between two reports.
    void VerifyMovingVideo(const QString& name, const QRect& covered = QRect()) {
        for (const auto& [pane, channel] : kOpened) {
            Q_UNUSED(channel)
            // The picture first (many colours), then a later one that differs from it.
            Watch first;
            QRect area;
            const bool picture = WaitUntil(
                [&] {
                    first = Ask();
                    const Window* main = Main(first);
                    area = main ? Uncovered(Panes(*main).value(pane).area.adjusted(2, 16, -2, -2), covered) : QRect();
                    return area.width() > 40 && area.height() > 40 &&
                           ScreenSamples::Distinct(ScreenSamples::Samples(first.screen, area)) > 20;
                },
                30000);
            QVERIFY2(picture, qPrintable(QStringLiteral("%1: pane %2 shows no picture in %3,%4 %5x%6; %7")
                                             .arg(name)
                                             .arg(pane)
                                             .arg(area.x())
                                             .arg(area.y())
                                             .arg(area.width())
                                             .arg(area.height())
                                             .arg(Shown(first))));
            Watch later;
            const bool moved = WaitUntil(
                [&] {
                    later = Ask();
                    return ScreenSamples::Moved(first.screen, later.screen, area);
                },
                20000);
            Keep(later, QStringLiteral("system_%1_pane%2").arg(name).arg(pane));
            QVERIFY2(moved, qPrintable(QStringLiteral("%1: pane %2 does not move").arg(name).arg(pane)));
        }
    }

    // Opens the key button's menu and chooses the entry with the text.
    void ChooseFromSystemMenu(const QString& entry) {
        Click(Main(Ask()), QStringLiteral("m_KeyMenu"));
        const Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("QMenu")); });
        const Window* menu = w.Find(QStringLiteral("QMenu"));
        QVERIFY2(menu, qPrintable(Shown(w)));
        const Part* item = menu->FindText(QStringLiteral("QAction"), entry);
        QVERIFY2(item && item->Whole(), qPrintable(entry));
        QVERIFY(XClick(Centre(*item), 1));
    }

    // Waits for the prompt with the text and answers it with OK; the capture is kept as name.
    void AnswerPrompt(const QString& text, const QString& name) {
        const Watch w = AskUntil([&](const Watch& seen) {
            const Window* tip = seen.Find(QStringLiteral("TipsDlg"));
            return tip && tip->Find(QStringLiteral("m_Tips")) && tip->Find(QStringLiteral("m_Tips"))->text == text;
        });
        const Window* tip = w.Find(QStringLiteral("TipsDlg"));
        QVERIFY2(tip && tip->Find(QStringLiteral("m_Tips"))->text == text, qPrintable(Shown(w)));
        Keep(w, name);
        Click(tip, QStringLiteral("m_OKBtn"));
    }

    // Types into the lock's field and presses Enter.
    void EnterAtTheLock(const QString& password) {
        const Watch w = Ask();
        const Window* lock = w.Find(QStringLiteral("LockDlg"));
        QVERIFY2(lock, qPrintable(Shown(w)));
        Click(lock, QStringLiteral("Edit_Input"));
        QVERIFY(Type(password));
        QVERIFY(Keys({QStringLiteral("Return")}));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error, true), qPrintable(error));
        QSettings user(Path(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Basic/RecoverPreview"), true);
        user.sync();
        QCOMPARE(user.status(), QSettings::NoError);
        // The system manager's card with a password.
        QFile card(Path(QStringLiteral("User/admin/userinfo.xml")));
        QVERIFY(card.open(QIODevice::ReadOnly));
        QByteArray bytes = card.readAll();
        card.close();
        const int at = bytes.indexOf("UserPassword=\"");
        QVERIFY(at > 0);
        const int start = at + int(qstrlen("UserPassword=\""));
        bytes.replace(start, bytes.indexOf('"', start) - start, EncryptPassword(kPassword).toLatin1());
        QVERIFY(card.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(card.write(bytes), qint64(bytes.size()));
        card.close();
        QVERIFY(StartClient(false));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
    }

    void adminSignsIn() { SignIn(QStringLiteral("admin"), kPassword, QString(), QStringLiteral("system_first")); }

    void twoChannelsOpenInPanesZeroAndThree() {
        Click(Main(Ask()), QStringLiteral("wnd4Btn"));
        // The DVR online, its channels in the tree.
        Watch w = AskUntil([](const Watch& seen) {
            const Window* main = Main(seen);
            return main && main->FindText(QStringLiteral("TreeItem"), QStringLiteral("Root/Test DVR"));
        });
        const Part* dvr =
            Main(w) ? Main(w)->FindText(QStringLiteral("TreeItem"), QStringLiteral("Root/Test DVR")) : nullptr;
        QVERIFY2(dvr, qPrintable(Shown(w)));
        QVERIFY(XClick(Centre(*dvr), 1));
        QVERIFY(Keys({QStringLiteral("Right")}));
        w = AskUntil([](const Watch& seen) { return Main(seen) && ChannelRows(*Main(seen)).size() == 4; });
        QVERIFY2(Main(w) && ChannelRows(*Main(w)).size() == 4, qPrintable(Shown(w)));
        for (const Part& row : ChannelRows(*Main(w)))
            m_channelNames << row.text.mid(row.text.lastIndexOf(QLatin1Char('/')) + 1);
        for (const auto& [pane, channel] : kOpened) {
            w = Ask();
            const QList<Part> panes = Panes(*Main(w));
            QVERIFY2(panes.size() > pane && panes[pane].Visible(), qPrintable(Describe(panes.value(pane))));
            QVERIFY(XClick(Centre(panes[pane]), 1));
            QVERIFY(XClick(Centre(ChannelRows(*Main(w))[channel]), 1, 2));
            const int opened = pane;
            const QString title = Title(channel);
            w = AskUntil(
                [&](const Watch& seen) { return Main(seen) && PaneTexts(*Main(seen), opened).contains(title); });
            QVERIFY2(Main(w) && PaneTexts(*Main(w), pane).contains(title),
                     qPrintable(QStringLiteral("pane %1: %2").arg(pane).arg(PaneTexts(*Main(w), pane).join(", "))));
        }
        QVERIFY(ShowsOpened(w));
        Keep(w, QStringLiteral("system_opened"));
        VerifyMovingVideo(QStringLiteral("opened"));
    }

    void logoutRestartsTheClientAtTheLoginDialog() {
        const QList<qint64> backups = ProcessesOf(BackupProgram());
        QCOMPARE(backups.size(), 1);
        ChooseFromSystemMenu(Text("Log out"));
        QVERIFY(!QTest::currentTestFailed());
        AnswerPrompt(Text("Are you sure you want to log out?"), QStringLiteral("system_logout_question"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(WaitUntil([&] { return m_client.state() == QProcess::NotRunning; }, 30000), "the client still runs");
        QCOMPARE(m_client.exitCode(), 773 & 0xFF);
        QVERIFY2(WaitUntil([&] { return !ProcessAlive(backups.first()); }, 15000), "the backup program still runs");
        QCOMPARE(QSettings(Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat)
                     .value(QStringLiteral("Login/AutoLogin"))
                     .toBool(),
                 false);

        // The layout as the client left it.
        QFile file(Path(QStringLiteral("User/admin/preview.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader preview(&file);
        QString screens;
        QList<std::pair<int, int>> saved;
        while (!preview.atEnd()) {
            if (preview.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = preview.attributes();
            if (preview.name() == QLatin1String("monitor")) {
                screens = a.value(QStringLiteral("ScreenNumber")).toString();
            } else if (preview.name() == QLatin1String("Wnd")) {
                QCOMPARE(a.value(QStringLiteral("DevID")).toString(), QStringLiteral("2"));
                QCOMPARE(a.value(QStringLiteral("PlayStatus")).toString(), QStringLiteral("1"));
                saved << std::make_pair(a.value(QStringLiteral("WndNo")).toInt(),
                                        a.value(QStringLiteral("ChannelNo")).toInt());
            }
        }
        QVERIFY2(!preview.hasError(), qPrintable(preview.errorString()));
        QCOMPARE(screens, QString::number(kPanes));
        QCOMPARE(saved, kOpened);

        // Started again once, with "-Auto", at the login dialog.
        QVERIFY(WaitUntil([&] { return PidsWith(QStringLiteral("start -Auto")).size() == 1; }, 30000));
        const Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("LoginDialog")); });
        QVERIFY2(w.Find(QStringLiteral("LoginDialog")) && !Main(w), qPrintable(Shown(w)));
    }

    void theLayoutComesBackAfterTheSignIn() {
        SignIn(QStringLiteral("admin"), kPassword, QStringLiteral("admin"), QStringLiteral("system_second"));
        QVERIFY(!QTest::currentTestFailed());
        const Watch w = AskUntil([&](const Watch& seen) { return ShowsOpened(seen); }, 60000);
        Keep(w, QStringLiteral("system_restored"));
        QVERIFY2(ShowsOpened(w), qPrintable(Shown(w)));
        VerifyMovingVideo(QStringLiteral("restored"));
        const QString streams = QString::fromStdString(m_sim.command("streams dvr"));
        for (const auto& [pane, channel] : kOpened) {
            Q_UNUSED(pane)
            QVERIFY2(streams.contains(QStringLiteral(" %1:").arg(channel)), qPrintable(streams));
        }
    }

    void lockScreenEndsOnlyWithThePassword() {
        ChooseFromSystemMenu(Text("Lock screen"));
        QVERIFY(!QTest::currentTestFailed());
        Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("LockDlg")); });
        QVERIFY2(w.Find(QStringLiteral("LockDlg")), qPrintable(Shown(w)));
        Keep(w, QStringLiteral("system_locked"));
        const QRect lock = w.Find(QStringLiteral("LockDlg"))->self.area;

        // Escape leaves it up.
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QTest::qWait(500);
        QVERIFY2(Ask().Find(QStringLiteral("LockDlg")), "Escape ended the lock");

        // A wrong password: the prompt, and the lock stays.
        EnterAtTheLock(QStringLiteral("wrong"));
        QVERIFY(!QTest::currentTestFailed());
        AnswerPrompt(Text("The password is wrong."), QStringLiteral("system_wrong_password"));
        QVERIFY(!QTest::currentTestFailed());
        w = AskUntil(
            [](const Watch& seen) { return !seen.windows.isEmpty() && !seen.Find(QStringLiteral("TipsDlg")); });
        Keep(w, QStringLiteral("system_still_locked"));
        QVERIFY2(w.Find(QStringLiteral("LockDlg")) && !w.Find(QStringLiteral("TipsDlg")), qPrintable(Shown(w)));

        // Video goes on behind it.
        VerifyMovingVideo(QStringLiteral("locked"), lock);
        QVERIFY(!QTest::currentTestFailed());

        // The right one ends it.
        EnterAtTheLock(kPassword);
        QVERIFY(!QTest::currentTestFailed());
        w = AskUntil(
            [](const Watch& seen) { return !seen.windows.isEmpty() && !seen.Find(QStringLiteral("LockDlg")); });
        QVERIFY2(!w.Find(QStringLiteral("LockDlg")) && Main(w), qPrintable(Shown(w)));
        Keep(w, QStringLiteral("system_unlocked"));
    }
};

QTEST_GUILESS_MAIN(SystemMenuClientE2E)
#include "SystemMenuClientE2E.moc"
