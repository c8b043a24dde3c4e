// The live layout in preview.xml: what the end of a run writes, and what the next start reopens
// from the file (pane count, channels in their panes, decode settings and the monitor task), over a
// scratch user folder and a router that keeps what the window posts.
#include "MainWidgetFixture.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CLogicMdl.h"
#include "CMainWidget.h"
#include "CPlayWndInfo.h"
#include "CProjectCommandHandler.h"
#include "CRTMonitorOption.h"
#include "ChannelDecodeInfo.h"
#include "DEVICE_INFO.h"
#include "PasswordCipher.h"
#include "RoutedMessage.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"

#include <QSignalSpy>
#include <QtTest>

#include <tinyxml.h>

#include <cstring>

namespace {

// Opens() picks out the queued messages carrying this code, so other traffic posted by the window
// does not affect the comparisons.
constexpr int kOpenVideo = 160;

// One reopened pane: pane, device, channel, stream type.
using Open = QList<int>;

// The path is built anew on each call, so it follows the user folder the data store names at that
// moment.
QString PreviewFile() {
    return DataCenter::GetInstance()->UserFolder() + QStringLiteral("/preview.xml");
}

// The device and channel go in twice, inside the record and as the key of the call, and the two
// have to agree. At most one byte less than the field's size is copied from the password.
void StoreDecode(int device, int channel, int svac, int showType, int roi, const char* password) {
    ChannelDecodeInfo info;
    info.deviceId = device;
    info.channel = channel;
    info.supportSvac = uint8_t(svac);
    info.showType = showType;
    info.roi = uint8_t(roi);
    std::strncpy(info.decodePassword, password, sizeof info.decodePassword - 1);
    DataCenter::GetInstance()->SetChannelDecodeInfo(device, channel, info);
}

// A live pane record as the grid leaves it.
void SetPane(int pane, int kind, int device, int channel, int stream, int status) {
    // The lock comes before the record is fetched and lasts to the end of the function, so the six
    // fields change as one step for other threads that take it.
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    record->m_nLiveGridKind = kind;
    record->m_nDevID = device;
    record->m_nChannel = channel;
    record->m_nStreamType = stream;
    record->m_nPlayStatus = status;
    // The mode follows the play status: any status other than 0 gives mode 1, and status 0 gives
    // mode 0.
    record->m_nMode = status ? 1 : 0;
}

// Builds one pane element with neutral decode settings. The parameters run pane, device, channel,
// stream, while the attributes put the stream second: Wnd(63, 3, 0, 1, 1) gives WndNo 63,
// RealPlayType 1, DevID 3, ChannelNo 0. The arg() calls must therefore stay in the order of the
// numbered markers.
QByteArray Wnd(int pane, int device, int channel, int stream, int status) {
    return QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"%2\" DevID=\"%3\" ChannelNo=\"%4\" PlayStatus=\"%5\" "
                          "ShowType=\"0\" supportSVAC=\"0\" ROI=\"0\" DECPW=\"\" DECPWEnc=\"1\" />")
        .arg(pane)
        .arg(stream)
        .arg(device)
        .arg(channel)
        .arg(status)
        .toUtf8();
}

// Wraps pane elements in a complete document. Without a task argument it says that no monitor task
// was running, so the cases about panes start none.
QByteArray Preview(int screens, const QByteArray& panes, const QByteArray& task = "bProj=\"0\" ProjName=\"\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"" +
           QByteArray::number(screens) + "\" " + task + ">" + panes + "</monitor></preview>\n";
}

} // namespace

// QObject has to stay the first base class, as moc requires with multiple inheritance; the fixture
// adds the window and its data to it.
class MainWidgetPreviewTest : public QObject, public MainWidgetFixture {
    Q_OBJECT
private:
    CLogicMdl* m_router = nullptr; // owned by RuntimeState

    // The router is installed before the window opens, so that what the window posts lands in the
    // queue Opens() reads. The recover switch is set after that, which suffices because the cases
    // call SavePreview and RestorePreview themselves.
    void MakeWindow(bool recover) {
        m_router = new CLogicMdl(false);
        RuntimeState::GetInstance()->SetLogicMdl(m_router);
        OpenWindow();
        DataCenter* store = DataCenter::GetInstance();
        store->EditSystemSettings([&](SystemSettings& settings) { settings.RecoverPreview = recover; });
        // These devices are logged in, so their opens go out at once.
        for (int id : {2, 3, 5, 6, 11}) {
            // The record obtained from GetDevice is handed back with ReleaseDevice before the
            // status is set through the store. Handles are 100 plus the id, so device 2 gets 102
            // and none is zero.
            DEVICE_INFO* device = store->GetDevice(id);
            device->LoginHandle = 100 + id;
            DataCenter::ReleaseDevice(device);
            store->SetDeviceStatus(id, 2);
        }
    }
    // Lists the opens in the order they were queued. The cases compare whole lists, so a wrong
    // order fails as surely as a missing or an additional open.
    QList<Open> Opens() const {
        QList<Open> opens;
        for (const RoutedMessage& routed : m_router->QueuedMessages()) {
            if (routed.message.code == kOpenVideo)
                opens << Open{routed.message.param8, routed.message.deviceId, routed.message.param1,
                              routed.message.param2};
        }
        return opens;
    }
    // The file is flushed and closed when the local QFile goes out of scope, so its content is
    // complete before the window reads it. A failed QVERIFY leaves only this helper; the calling
    // case runs on.
    static void WriteFile(const QByteArray& bytes) {
        QFile file(PreviewFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void initTestCase() {
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
    }
    void init() { QVERIFY(InstallData()); }
    // The pointer is cleared because the router belongs to RuntimeState; the next case gets its
    // own from MakeWindow.
    void cleanup() {
        CloseAll();
        m_router = nullptr;
    }

    void switchedOffWritesAndReadsNothing() {
        MakeWindow(false);
        SetPane(0, 1, 2, 0, 0, 1);
        RuntimeState::GetInstance()->m_nLiveWndCount = 4;
        m_window->SavePreview();
        QVERIFY(!QFile::exists(PreviewFile()));
        // The file names pane 1 while the live grid plays pane 0, so a save that ran in spite of
        // the switch would change the bytes and show up in the comparison.
        const QByteArray kept = Preview(4, Wnd(1, 2, 0, 0, 1));
        WriteFile(kept);
        m_window->SavePreview();
        QFile file(PreviewFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
        QSignalSpy counts(m_window->MonitorOption(), &CRTMonitorOption::sig_ChangeWndNum);
        m_window->RestorePreview();
        QCOMPARE(counts.count(), 0);
        QVERIFY(Opens().isEmpty());
    }

    // Saves a grid mixing panes that belong in the file with panes that do not, checks the file
    // attribute by attribute, then restores from that same file and checks the opens and the
    // decode settings.
    void roundTrip() {
        MakeWindow(true);
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_nLiveWndCount = 9;
        SetPane(0, 1, 2, 1, 0, 1); // decode settings with SVAC
        SetPane(1, 2, 3, 0, 0, 1); // not an ordinary preview
        SetPane(2, 3, 3, 1, 0, 1); // a monitor task's pane
        SetPane(3, 1, 3, 2, 1, 1); // decode settings without SVAC
        SetPane(4, 1, 5, 0, 0, 1); // a linked pair: only its first pane
        SetPane(5, 1, 5, 0, 0, 1);
        SetPane(6, 1, 6, 0, 1, 0); // written, but not reopened
        // A count of 9 covers panes 0 to 8, so pane 9 is the first one outside it.
        SetPane(9, 1, 2, 2, 0, 1); // beyond the pane count
        {
            // The lock is confined to this block and released before SavePreview is called. Both
            // records point at each other, but m_bLinked is set on the first only; the file is
            // then expected to hold pane 4 and not pane 5.
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* first = state->GetPreviewWndInfo(4);
            CPlayWndInfo* second = state->GetPreviewWndInfo(5);
            first->m_pLinked = second;
            first->m_bLinked = 1;
            second->m_pLinked = first;
        }
        StoreDecode(2, 1, 1, 3, 1, "dec-pass 7");
        // With SVAC off, the show type 5, the ROI and the password must not reach the file: the
        // row expected for pane 3 has zeros and an empty DECPW.
        StoreDecode(3, 2, 0, 5, 1, "unused");
        state->m_nMonitorProjectRunning = 1;
        state->SetRunningProjectName("Tour A");
        m_window->SavePreview();

        QFile file(PreviewFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"), bytes.constData());
        QVERIFY2(!bytes.contains("dec-pass"), bytes.constData());
        TiXmlDocument doc;
        doc.Parse(bytes.constData());
        const TiXmlElement* monitor = doc.FirstChildElement("preview")->FirstChildElement("monitor");
        QVERIFY(monitor);
        QCOMPARE(QByteArray(monitor->Attribute("ScreenNumber")), QByteArray("9"));
        QCOMPARE(QByteArray(monitor->Attribute("bProj")), QByteArray("1"));
        QCOMPARE(QByteArray(monitor->Attribute("ProjName")), QByteArray("Tour A"));
        // The attribute names are compared as a list, so their order in the file is part of what
        // is checked, and the indexes into a row below depend on it.
        const QList<QByteArray> order{"WndNo",    "RealPlayType", "DevID", "ChannelNo", "PlayStatus",
                                      "ShowType", "supportSVAC",  "ROI",   "DECPW",     "DECPWEnc"};
        QList<QList<QByteArray>> values;
        QByteArray storedPassword;
        for (const TiXmlElement* wnd = monitor->FirstChildElement(); wnd; wnd = wnd->NextSiblingElement()) {
            QCOMPARE(QByteArray(wnd->Value()), QByteArray("Wnd"));
            QList<QByteArray> names, row;
            for (const TiXmlAttribute* a = wnd->FirstAttribute(); a; a = a->Next()) {
                names << a->Name();
                row << a->Value();
            }
            QCOMPARE(names, order);
            // The enciphered password is set aside and replaced by a placeholder, so the row
            // compares with fixed text; the password itself is checked by deciphering it further
            // down.
            if (row[0] == "0") {
                storedPassword = row[8];
                row[8] = "*";
            }
            values << row;
        }
        // The columns follow the attribute order above. Panes 1, 2, 5 and 9 are absent, and pane 6
        // is present with play status 0.
        const QList<QList<QByteArray>> expected{{"0", "0", "2", "1", "1", "3", "1", "1", "*", "1"},
                                                {"3", "1", "3", "2", "1", "0", "0", "0", "", "1"},
                                                {"4", "0", "5", "0", "1", "0", "0", "0", "", "1"},
                                                {"6", "1", "6", "0", "0", "0", "0", "0", "", "1"}};
        QCOMPARE(values, expected);
        QString plain;
        QVERIFY(DecryptPassword(QString::fromLatin1(storedPassword), &plain));
        QCOMPARE(plain, QStringLiteral("dec-pass 7"));

        // Back again: the saved panes that were open, with their decode settings.
        StoreDecode(2, 1, 0, 0, 0, "");
        // The stored settings of device 2, channel 1 have just been blanked, so the values found
        // after the restore can only have come from the file.
        QSignalSpy counts(m_window->MonitorOption(), &CRTMonitorOption::sig_ChangeWndNum);
        m_window->RestorePreview();
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 9);
        // Pane 6 was saved with play status 0 and is therefore missing here, while the other three
        // saved panes are opened in file order.
        QCOMPARE(Opens(), (QList<Open>{{0, 2, 1, 0}, {3, 3, 2, 1}, {4, 5, 0, 0}}));
        ChannelDecodeInfo decode;
        QCOMPARE(DataCenter::GetInstance()->GetChannelDecodeInfo(2, 1, &decode), 0);
        QCOMPARE(QByteArray(decode.decodePassword), QByteArray("dec-pass 7"));
        QCOMPARE(decode.showType, 3);
        QCOMPARE(int(decode.roi), 1);
        // The file holds supportSVAC 1 for this channel, yet the restored record keeps 0: the
        // restore brings back password, show type and ROI but not this flag.
        QCOMPARE(int(decode.supportSvac), 0);
    }

    // Each row gives a file, the pane counts asked of the panel and the opens expected. The two
    // results are separate because a file can yield one without the other.
    void restore_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("counts"); // pane counts asked of the monitor panel
        QTest::addColumn<QList<Open>>("opens");
        QByteArray twelve;
        QList<Open> nine;
        for (int i = 0; i < 12; ++i) {
            twelve += Wnd(i, 11, i, 0, 1);
            if (i < 9)
                nine << Open{i, 11, i, 0};
        }
        QTest::newRow("play state 0") << Preview(4, Wnd(0, 2, 0, 0, 0) + Wnd(1, 3, 1, 0, 1)) << QList<int>{4}
                                      << QList<Open>{{1, 3, 1, 0}};
        // All twelve elements are valid, but a pane count of 9 lets only the first nine be opened.
        QTest::newRow("nine of twelve") << Preview(9, twelve) << QList<int>{9} << nine;
        // Pane numbers 100 and -1 are dropped, while 63 is opened although the count is 4. A pane
        // number is thus held against the grid's own range, not against the count in the file.
        QTest::newRow("panes outside the grid")
            << Preview(4, Wnd(100, 2, 0, 0, 1) + Wnd(-1, 2, 1, 0, 1) + Wnd(63, 3, 0, 1, 1)) << QList<int>{4}
            << QList<Open>{{63, 3, 0, 1}};
        // A count of 1000 is not passed on to the panel, but the pane is still opened; with the
        // count 0 in the next row, nothing happens at all.
        QTest::newRow("pane count 1000") << Preview(1000, Wnd(2, 2, 0, 0, 1)) << QList<int>{}
                                         << QList<Open>{{2, 2, 0, 0}};
        QTest::newRow("pane count 0") << Preview(0, Wnd(2, 2, 0, 0, 1)) << QList<int>{} << QList<Open>{};
        QTest::newRow("deleted device") << Preview(4, Wnd(0, 99, 0, 0, 1) + Wnd(1, 2, 0, 0, 1)) << QList<int>{4}
                                        << QList<Open>{{1, 2, 0, 0}};
        // An element without its channel is skipped alone; the pane after it still opens.
        QTest::newRow("a required attribute missing")
            << Preview(4, QByteArray(Wnd(0, 2, 0, 0, 1)).replace(" ChannelNo=\"0\"", "") + Wnd(1, 2, 1, 0, 1))
            << QList<int>{4} << QList<Open>{{1, 2, 1, 0}};
        // The count limits how many elements are read, whatever their name: with 2, the Other
        // element and the first Wnd use it up, and the third element is not opened.
        QTest::newRow("other element names count")
            << Preview(2, "<Other WndNo=\"0\" RealPlayType=\"0\" DevID=\"2\" ChannelNo=\"0\" PlayStatus=\"1\" />" +
                              Wnd(1, 3, 0, 0, 1) + Wnd(2, 3, 1, 0, 1))
            << QList<int>{2} << QList<Open>{{0, 2, 0, 0}, {1, 3, 0, 0}};
        QTest::newRow("no preview") << QByteArray("<?xml version=\"1.0\" ?><other><monitor ScreenNumber=\"4\">" +
                                                  Wnd(0, 2, 0, 0, 1) + "</monitor></other>")
                                    << QList<int>{} << QList<Open>{};
        QTest::newRow("no monitor") << QByteArray("<?xml version=\"1.0\" ?><preview>" + Wnd(0, 2, 0, 0, 1) +
                                                  "</preview>")
                                    << QList<int>{} << QList<Open>{};
        QTest::newRow("no pane count") << QByteArray(Preview(4, Wnd(0, 2, 0, 0, 1))).replace("ScreenNumber=\"4\"", "")
                                       << QList<int>{} << QList<Open>{};
        // The cut after 90 bytes falls inside the name of the ProjName attribute. The pane count
        // stands before the cut, yet it is not used, since the document as a whole does not parse.
        QTest::newRow("malformed") << Preview(4, Wnd(0, 2, 0, 0, 1)).left(90) << QList<int>{} << QList<Open>{};
        // A null array, unlike an empty one, tells restore() not to create the file.
        QTest::newRow("no file") << QByteArray() << QList<int>{} << QList<Open>{};
    }
    void restore() {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, counts);
        QFETCH(QList<Open>, opens);
        MakeWindow(true);
        if (!file.isNull())
            WriteFile(file);
        QSignalSpy asked(m_window->MonitorOption(), &CRTMonitorOption::sig_ChangeWndNum);
        m_window->RestorePreview();
        QList<int> seen;
        for (const QList<QVariant>& call : asked)
            seen << call.at(0).toInt();
        QCOMPARE(seen, counts);
        QCOMPARE(Opens(), opens);
        QCOMPARE(RuntimeState::GetInstance()->m_nMonitorProjectRunning.load(), 0);
    }

    // A layout file that did not read is kept as "preview.xml.bad" by the save at the end of the run.
    void unreadableFileIsKeptAsideBySave() {
        MakeWindow(true);
        // The text breaks off within the monitor start tag, so the restore cannot parse it. The
        // restore has to come before the save, as at a real start and end of a run.
        const QByteArray torn = Preview(4, Wnd(0, 2, 0, 0, 1)).left(90);
        WriteFile(torn);
        m_window->RestorePreview();
        RuntimeState::GetInstance()->m_nLiveWndCount = 4;
        m_window->SavePreview();
        QFile aside(PreviewFile() + QStringLiteral(".bad"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), torn);
        QFile file(PreviewFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("ScreenNumber=\"4\""));
    }

    void decodeSettings_data() {
        QTest::addColumn<QByteArray>("attributes"); // the decode attributes of the element
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("password");
        // The enciphered text is made with the program's own cipher when the rows are built, so no
        // fixed ciphertext has to be kept in the test.
        const QByteArray enciphered = EncryptPassword(QStringLiteral("pw 1")).toLatin1();
        const QByteArray longest(255, 'p');
        QTest::newRow("enciphered") << "ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"" + enciphered +
                                           "\" DECPWEnc=\"1\""
                                    << true << QByteArray("pw 1");
        QTest::newRow("plain, older file")
            << QByteArray("ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"pw 1\"") << true << QByteArray("pw 1");
        // 255 characters is the longest password accepted; one more makes the restore refuse the
        // settings rather than shorten the password.
        QTest::newRow("255 characters") << "ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"" + longest + "\""
                                        << true << longest;
        QTest::newRow("256 characters") << "ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"" + longest + "q\""
                                        << false << QByteArray();
        // DECPWEnc says the password is enciphered, but the text does not decipher, so nothing is
        // stored; the same text without that attribute is taken as plain in the row for older
        // files.
        QTest::newRow("not enciphered after all")
            << QByteArray("ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"pw 1\" DECPWEnc=\"1\"") << false
            << QByteArray();
        QTest::newRow("ROI missing") << QByteArray("ShowType=\"2\" supportSVAC=\"1\" DECPW=\"pw 1\"") << false
                                     << QByteArray();
        QTest::newRow("DECPW missing") << QByteArray("ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\"") << false
                                       << QByteArray();
    }
    // The pane opens in every case; the decode settings are stored only when the element has all
    // four and the password can be held.
    void decodeSettings() {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, stored);
        QFETCH(QByteArray, password);
        MakeWindow(true);
        WriteFile(Preview(1, "<Wnd WndNo=\"0\" RealPlayType=\"0\" DevID=\"3\" ChannelNo=\"1\" PlayStatus=\"1\" " +
                                 attributes + " />"));
        m_window->RestorePreview();
        QCOMPARE(Opens(), (QList<Open>{{0, 3, 1, 0}}));
        ChannelDecodeInfo decode;
        // A return of 0 means that settings were found. The check relies on channel 1 of device 3
        // having none before the restore.
        QCOMPARE(DataCenter::GetInstance()->GetChannelDecodeInfo(3, 1, &decode) == 0, stored);
        if (!stored)
            return;
        QCOMPARE(QByteArray(decode.decodePassword), password);
        QCOMPARE(decode.showType, 2);
        QCOMPARE(int(decode.roi), 1);
        QCOMPARE(int(decode.supportSvac), 0);
    }

    void monitorTask_data() {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<QByteArray>("started"); // empty: none
        QTest::newRow("by its exact name") << QByteArray("bProj=\"1\" ProjName=\"Tour A\"") << QByteArray("Tour A");
        QTest::newRow("another case") << QByteArray("bProj=\"1\" ProjName=\"tour a\"") << QByteArray();
        QTest::newRow("empty name") << QByteArray("bProj=\"1\" ProjName=\"\"") << QByteArray();
        QTest::newRow("none running") << QByteArray("bProj=\"0\" ProjName=\"Tour A\"") << QByteArray();
        QTest::newRow("no such task") << QByteArray("bProj=\"1\" ProjName=\"Tour B\"") << QByteArray();
    }
    void monitorTask() {
        QFETCH(QByteArray, task);
        QFETCH(QByteArray, started);
        MakeWindow(true);
        XMLMonitorScheme* schemes = DataCenter::GetInstance()->GetMonitorScheme();
        // The list is emptied first so that it holds just the two tasks below. "Tour" comes first
        // and is the beginning of "Tour A", so a match on part of the name would pick the wrong
        // task.
        schemes->ClearTasks();
        schemes->AddTask(new XMLTask(1, "Tour", 0));
        schemes->AddTask(new XMLTask(2, "Tour A", 0));
        WriteFile(Preview(4, Wnd(0, 2, 0, 0, 1), task));
        m_window->RestorePreview();
        // The panes come back whatever happens to the task.
        QCOMPARE(Opens(), (QList<Open>{{0, 2, 0, 0}}));
        RuntimeState* state = RuntimeState::GetInstance();
        QCOMPARE(state->m_nMonitorProjectRunning.load(), started.isEmpty() ? 0 : 1);
        QCOMPARE(state->GetRunningProjectName(), started);
        // The running flag, the stored name and the runner itself are checked separately, so a
        // task that is only marked as running does not pass.
        QCOMPARE(CProjectCommandHandler::GetInstance()->Runner()->isRunning(), !started.isEmpty());
        // A started task is stopped here, before cleanup() closes the window it works on.
        if (!started.isEmpty())
            m_window->StopMonitorScheme();
    }
};

// The class is declared in a source file, so the moc output has to be included after it for its
// slots to be found and run.
QTEST_MAIN(MainWidgetPreviewTest)
#include "MainWidgetPreviewTest.moc"
