// The talk module and its session over the test adapter and copies of the test play library: the
// packets built from captured chunks, the answers of 352, 353 and 354, the order in which the parts
// of a talk are opened and closed, and callbacks arriving after a stop.
#include "BusCodes.h"
#include "CDevTalkMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "G711Encoder.h"
#include "NetSdkInterface.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"
#include "TalkSession.h"
#include "TestAdapterControl.h"

#include <QtTest>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a real CDevTalkMdl and TalkSession against a test play library and a test adapter that
// record their calls and can be told to fail. A test adds a device to the shared DataCenter, hands
// the module a message through Request or Send, which run its queue on the calling thread, and
// then compares the module's answers with the recorded calls. Captured chunks and device audio are
// injected through the two controls. The installation, the channels and the store last for the
// whole run, while the module is built anew for each test, after both controls were reset.
constexpr int kFac = 5;          // adapter and play library
constexpr int kFacNoAdapter = 6; // a play library only
constexpr int kLogin = 4321;

struct TalkFormats {
    std::vector<TalkAudioFormat> formats;
};

// Samples that change from byte to byte, so that every payload byte tells where it came from.
std::vector<uint8_t> Chunk(int length) {
    // A length of zero or less gives an empty chunk.
    std::vector<uint8_t> chunk(size_t(length > 0 ? length : 0));
    // Multiplying by 37 alone would repeat every 256 bytes; the slow second term shifts the
    // pattern, so byte 256 is 1 where byte 0 is 0. A packet cut at the wrong place therefore shows
    // up in the comparison.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i * 37 + i / 251);
    return chunk;
}

// Drops the 8 header bytes; a packet with nothing behind its header, or an empty one, gives an
// empty payload.
std::vector<uint8_t> Payload(const std::vector<uint8_t>& packet) {
    return packet.size() > 8 ? std::vector<uint8_t>(packet.begin() + 8, packet.end()) : std::vector<uint8_t>();
}

std::vector<std::string> Names(const std::vector<TestPlayCall>& calls) {
    std::vector<std::string> names;
    for (const TestPlayCall& c : calls)
        names.push_back(c.name);
    return names;
}

} // namespace

class TalkModuleTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_user;
    // Members are destroyed in reverse order, so the installation outlives the channels, the
    // adapter control and the module, which were all built on its registry or its loaded adapter.
    std::unique_ptr<PlayInstallation> m_install;
    std::unique_ptr<DecodeChannelManager> m_channels;
    std::unique_ptr<TestAdapterControl> m_adapter;
    CollectingRouter m_router;
    std::unique_ptr<CDevTalkMdl> m_module;
    // Raised for each added device, so the first gets 9001 and each has its own address and port
    // pair. After AddDevice it holds the port of the newest device, which the log test relies on.
    int m_port = 9000;

    TestPlayControl& Play() { return m_install->Play(kFac); }

    // A device of maker fac, online unless told otherwise, with the given talk formats.
    int AddDevice(const std::vector<TalkAudioFormat>& formats, int fac = kFac, int status = 2) {
        DEVICE_INFO d;
        std::strncpy(d.Adress, "10.0.0.7", sizeof d.Adress - 1);
        d.Port = ++m_port;
        d.DevFac = fac;
        d.OrgID = 0;
        DataCenter* store = DataCenter::GetInstance();
        // The record goes in by address and d.ID is read only afterwards, as it is the number by
        // which the store calls below and the tests name the device.
        store->AddDevice(&d);
        // The adapter's talk must be started on this login handle; startParameters looks for it in
        // the recorded call.
        store->SetDeviceLoginHandle(d.ID, kLogin);
        store->SetDeviceStatus(d.ID, status);
        // Without formats the device's talk ability is never set, which is how the "format" step
        // of failingStartSteps gets a device that cannot talk.
        TalkAudioFormatList list{};
        list.count = int(formats.size());
        for (size_t i = 0; i < formats.size(); ++i)
            list.formats[i] = formats[i];
        if (!formats.empty())
            store->SetDeviceTalkAbility(d.ID, list);
        return d.ID;
    }

    // Hands a message of kind to the module and returns the results of the answers of its code.
    QList<int> Send(int code, int kind, int deviceId, int param1 = 0) {
        RoutedMessage m;
        m.message.code = code;
        m.message.kind = kind;
        m.message.deviceId = deviceId;
        m.message.param1 = param1;
        m.message.requestId = 77;
        m.source = kModuleUi;
        m.destination = kModuleDevTalk;
        m_module->Enqueue(m);
        // Runs the queue until Step reports nothing left, so messages posted while handling the
        // first one are served too before the answers are collected.
        while (m_module->Step() == 0) {
        }
        QList<int> results;
        // Take empties the router of this code, so answers do not leak into the next call.
        // Messages of other kinds are dropped from the result, which lets an empty list mean "not
        // answered".
        for (const CommandMessage& reply : m_router.Take(code)) {
            if (reply.kind == kMessageResponse)
                results.append(reply.result);
        }
        return results;
    }
    // Gives the single answer's result. No answer or several give 99, which no test expects, so
    // either case fails the caller's comparison.
    int Request(int code, int deviceId, int param1 = 0) {
        const QList<int> results = Send(code, kMessageRequest, deviceId, param1);
        return results.size() == 1 ? results.first() : 99;
    }

    void ClearCalls() {
        Play().ClearCalls();
        m_adapter->ClearCalls();
    }

private slots:
    void initTestCase() {
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        QVERIFY(QDir(m_user.path()).mkpath(QStringLiteral("admin")));
        const QString data = m_user.filePath(QStringLiteral("admin/data.xml"));
        // The tests add devices to the store, so it works on a copy in a temporary directory
        // instead of the installation's own file. The copy inherits the permissions of its source,
        // hence the explicit write permission on the next line.
        QVERIFY(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"), data));
        QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"), m_user.filePath(QStringLiteral("admin")));
        store->LoadOrgs();
        store->LoadDevices();
        // Both makers get a play library but only kFac is mapped to an adapter; the two checks
        // below confirm this, as the "adapter" failure step depends on it.
        m_install =
            std::make_unique<PlayInstallation>(std::vector<int>{kFac, kFacNoAdapter}, std::map<int, int>{{kFac, kFac}});
        QVERIFY(m_install->Registry()->GetNetSdk(kFac));
        QVERIFY(!m_install->Registry()->GetNetSdk(kFacNoAdapter));
        // The control attaches to the very module the registry has loaded, so the adapter must
        // have been obtained through the registry first.
        m_adapter = std::make_unique<TestAdapterControl>(m_install->Registry()->GetNetSdk(kFac)->Module());
        QVERIFY(m_adapter->Valid());
        m_channels = std::make_unique<DecodeChannelManager>(m_install->Registry());
    }
    void init() {
        // The resets come before the new module, so that it starts with empty call records and
        // without results forced by the test before.
        m_install->ResetAll();
        m_adapter->Reset();
        m_module = std::make_unique<CDevTalkMdl>(&m_router, m_install->Registry(), m_channels.get());
    }
    void cleanup() {
        // Destroying the module stops a talk that a test left running. The answers are thrown away
        // after that, so the next test does not find them in the shared router.
        m_module.reset();
        m_router.Take(CDevTalkMdl::kCodeStartTalk);
        m_router.Take(CDevTalkMdl::kCodeStopTalk);
    }
    void cleanupTestCase() {
        // The module goes before the channels it was given a pointer to, and the store is released
        // last.
        m_module.reset();
        m_channels.reset();
        DataCenter::ReleaseInstance();
    }

    // A captured chunk of each encoding becomes packets of the expected shape.
    void packets_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QList<int>>("lengths"); // of each packet handed to the adapter
        QTest::addColumn<int>("type");
        // The lengths include the 8-byte header. PCM keeps its size, so 1024 bytes make a packet
        // of 1032; the G.711 rows halve it, so 960 bytes make 480 codes and a packet of 488.
        QTest::newRow("pcm 16-bit") << 0 << 16 << 1024 << QList<int>{1032} << 12;
        QTest::newRow("pcm 8-bit") << 1 << 8 << 1024 << QList<int>{1032} << 7;
        QTest::newRow("a-law") << 2 << 16 << 960 << QList<int>{488} << 14;
        QTest::newRow("mu-law") << 4 << 16 << 320 << QList<int>{168} << 10;
        // An encoding without a packet form still leads to one send per chunk, of length 0; the
        // type column is not looked at in these rows.
        QTest::newRow("encoding 3") << 3 << 16 << 320 << QList<int>{0} << 0;
        QTest::newRow("unknown encoding") << 9 << 16 << 1024 << QList<int>{0} << 0;
        // A packet of 4096 bytes carries at most 4088 of payload. Here 9000 bytes become 4500
        // codes, split into 4088 and 412, and the second packet is 412 + 8 = 420 long.
        QTest::newRow("long a-law chunk") << 2 << 16 << 9000 << QList<int>{4096, 420} << 14;
        QTest::newRow("long pcm chunk") << 0 << 16 << 9000 << QList<int>{4096, 4096, 832} << 12;
        // The odd last byte is no full sample, so 8179 bytes give 4089 codes: 4088 in the first
        // packet and a single one in the second, 9 bytes long. The row checks the split just past
        // a full packet.
        QTest::newRow("long mu-law chunk, odd") << 4 << 16 << 8179 << QList<int>{4096, 9} << 10;
    }
    void packets() {
        QFETCH(int, encoding);
        QFETCH(int, bits);
        QFETCH(int, chunk);
        QFETCH(QList<int>, lengths);
        QFETCH(int, type);
        const int device = AddDevice({{encoding, bits, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, encoding), 0);
        const std::vector<uint8_t> captured = Chunk(chunk);
        // The chunk goes through the callback the session registered when its capture opened, and
        // its length need not be the chunk size the capture was opened with.
        QVERIFY(Play().DeliverCapture(captured));
        QCOMPARE(Chunk(chunk), captured); // the library's buffer is left as it was

        const std::vector<std::vector<uint8_t>> packets = m_adapter->TalkPackets();
        const std::vector<TestAdapterCall> sends = m_adapter->Calls("Korv_SendTalkData");
        QCOMPARE(int(packets.size()), lengths.size());
        QCOMPARE(int(sends.size()), lengths.size());
        std::vector<uint8_t> payloads;
        for (int i = 0; i < lengths.size(); ++i) {
            const std::vector<uint8_t>& p = packets[size_t(i)];
            // The second recorded argument is the length announced to the adapter and the first is
            // the talk handle; the packet's own size is compared separately, two lines down.
            QCOMPARE(int(sends[size_t(i)].args[1]), lengths[i]);
            QCOMPARE(int(sends[size_t(i)].args[0]), m_module->Session()->TalkHandle());
            QCOMPARE(int(p.size()), lengths[i]);
            QVERIFY(p.size() <= size_t(TalkSession::kSendBufferSize));
            // An empty packet has no header to compare, and reading its first 8 bytes would run
            // past its end.
            if (lengths[i] == 0)
                continue;
            // The length field counts the payload only, low byte first: 480 bytes are E0 01, 4088
            // bytes are F8 0F.
            const std::vector<uint8_t> header = {0x00,
                                                 0x00,
                                                 0x01,
                                                 0xF0,
                                                 uint8_t(type),
                                                 0x02,
                                                 uint8_t((p.size() - 8) & 0xFF),
                                                 uint8_t((p.size() - 8) >> 8)};
            QCOMPARE(std::vector<uint8_t>(p.begin(), p.begin() + 8), header);
            const std::vector<uint8_t> payload = Payload(p);
            payloads.insert(payloads.end(), payload.begin(), payload.end());
        }
        // Every sample of the chunk is in the payloads, in order.
        std::vector<uint8_t> expected;
        // For the PCM encodings each byte is expected raised by 128 modulo 256, so 0 becomes 128
        // and 200 becomes 72. For encodings 3 and 9 neither branch runs, and the expected payload
        // stays empty.
        if (encoding == 0 || encoding == 1) {
            for (uint8_t b : captured)
                expected.push_back(uint8_t(b + 128));
        } else if (encoding == 2 || encoding == 4) {
            // Integer division drops an odd last byte just as the encoder does: 8179 bytes give
            // room for 4089 codes.
            expected.resize(captured.size() / 2);
            int count = 0;
            (encoding == 2 ? EncodeALaw : EncodeMuLaw)(reinterpret_cast<const char*>(captured.data()),
                                                       reinterpret_cast<char*>(expected.data()), chunk, &count);
        }
        QCOMPARE(payloads, expected);
        // Spelled out once as literal bytes, so that the header check does not rest on the
        // computed form alone: type 12 is 0C and 1024 is 00 04.
        if (chunk == 1024 && encoding == 0)
            QCOMPARE(std::vector<uint8_t>(packets[0].begin() + 4, packets[0].begin() + 8),
                     (std::vector<uint8_t>{0x0C, 0x02, 0x00, 0x04}));
    }

    // The capture chunk, the sound port and the format follow the encoding as the table says.
    void startParameters_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("port");
        QTest::newRow("0") << 0 << 1024 << 100;
        QTest::newRow("1") << 1 << 1024 << 99;
        QTest::newRow("2") << 2 << 960 << 99;
        QTest::newRow("3") << 3 << 320 << 99;
        QTest::newRow("4") << 4 << 320 << 99;
        // An encoding outside the table gets the 1024-byte chunk, but not port 100, which belongs
        // to encoding 0 alone.
        QTest::newRow("other") << 7 << 1024 << 99;
    }
    void startParameters() {
        QFETCH(int, encoding);
        QFETCH(int, chunk);
        QFETCH(int, port);
        // The first format is a decoy with other bits and another rate. The 16 and 8000 expected
        // in the capture call show that the session picked the format of the requested encoding
        // and not simply the first.
        const int device = AddDevice({{20, 8, 16000, 0}, {encoding, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, encoding), 0);
        const std::vector<TestPlayCall> capture = Play().Calls("PlayApi_OpenAudioRecord");
        QCOMPARE(int(capture.size()), 1);
        QCOMPARE(capture[0].args[0], int64_t(1));
        QCOMPARE(capture[0].args[1], int64_t(16));
        QCOMPARE(capture[0].args[2], int64_t(8000));
        // The chunk size stands above the low eight bits of the recorded value, which are zero
        // here: 960 is recorded as 245760.
        QCOMPARE(capture[0].args[3], int64_t(chunk) << 8);
        QCOMPARE(int(Play().Calls("PlayApi_OpenStream", port).size()), 1);
        QCOMPARE(int(Play().Calls("PlayApi_PlaySound", port).size()), 1);
        const std::vector<TestAdapterCall> talk = m_adapter->Calls("Korv_StartTalk");
        QCOMPARE(int(talk.size()), 1);
        QCOMPARE(talk[0].args[0], int64_t(kLogin));
        QCOMPARE(talk[0].args[1], int64_t(encoding));
        QCOMPARE(m_module->Session()->SoundPort(), port);

        // The device's audio is played on that port.
        QVERIFY(m_adapter->DeliverTalkData(m_module->Session()->TalkHandle(), Chunk(100), 3));
        const std::vector<TestPlayCall> fed = Play().Calls("PlayApi_InputData", port);
        QCOMPARE(int(fed.size()), 1);
        QCOMPARE(fed[0].args[0], int64_t(100));
        QCOMPARE(fed[0].args[1], int64_t(3));
    }

    // A device without the requested encoding talks with its first format; chunk, port and packet
    // type follow the request.
    void missingEncodingTakesTheFirstFormat() {
        // Neither format is the requested 4, and two of them are listed so that taking the last
        // one would be noticed. The adapter is asked for encoding 1, while the 320-byte chunk,
        // port 99 and type 10 are those of encoding 4.
        const int device = AddDevice({{1, 16, 8000, 0}, {2, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 4), 0);
        QCOMPARE(m_adapter->Calls("Korv_StartTalk")[0].args[1], int64_t(1));
        QCOMPARE(Play().Calls("PlayApi_OpenAudioRecord")[0].args[3], int64_t(320) << 8);
        QCOMPARE(m_module->Session()->SoundPort(), 99);
        QVERIFY(Play().DeliverCapture(Chunk(320)));
        const std::vector<std::vector<uint8_t>> packets = m_adapter->TalkPackets();
        QCOMPARE(int(packets.size()), 1);
        // The 320 captured bytes are 160 samples, so 160 mu-law codes and the 8-byte header.
        QCOMPARE(int(packets[0].size()), 168);
        QCOMPARE(int(packets[0][4]), 10);
    }

    void answersOf352() {
        const int first = AddDevice({{2, 16, 8000, 0}});
        const int second = AddDevice({{2, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, 999999), -1);
        QCOMPARE(m_module->Session(), nullptr);
        QVERIFY(Play().Calls().empty());
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, first, 2), 0);
        // Kept to show below that the refused requests leave the same session object in place, not
        // an equal new one.
        TalkSession* running = m_module->Session();
        // The start's own calls are forgotten here, so the empty records below prove that a
        // refusal opens and closes nothing.
        ClearCalls();
        // Any further talk is refused and leaves the running one alone.
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, second, 2), -2);
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, first, 2), -2);
        QCOMPARE(m_module->Session(), running);
        QVERIFY(Play().Calls().empty());
        QVERIFY(m_adapter->Calls().empty());
        // Codes the module does not serve.
        QCOMPARE(Request(355, first), -1);
    }

    // Each failing step answers its cause and closes exactly what was opened before it.
    void failingStartSteps_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("closedCaptures");
        QTest::addColumn<int>("closedStreams");
        // A start opens the capture, then the sound port, then the adapter's talk. The closing
        // counts cover the steps before the failing one: a failed sound port closes one capture
        // and no stream, a refused talk closes one of each.
        QTest::newRow("offline") << "offline" << int(TalkSession::kOffline) << 0 << 0;
        QTest::newRow("no adapter") << "adapter" << int(TalkSession::kCannotTalk) << 0 << 0;
        QTest::newRow("no format") << "format" << int(TalkSession::kCannotTalk) << 0 << 0;
        QTest::newRow("capture") << "capture" << int(TalkSession::kNoSound) << 0 << 0;
        QTest::newRow("sound port") << "sound" << int(TalkSession::kNoSound) << 1 << 0;
        QTest::newRow("adapter talk") << "talk" << int(TalkSession::kRefused) << 1 << 1;
    }
    void failingStartSteps() {
        QFETCH(QString, step);
        QFETCH(int, result);
        QFETCH(int, closedCaptures);
        QFETCH(int, closedStreams);
        const std::vector<TalkAudioFormat> formats = {{2, 16, 8000, 0}};
        int device;
        if (step == "offline")
            device = AddDevice(formats, kFac, 3);
        else if (step == "adapter")
            device = AddDevice(formats, kFacNoAdapter);
        else if (step == "format")
            device = AddDevice({});
        else
            device = AddDevice(formats);
        if (step == "capture")
            Play().SetResult("PlayApi_OpenAudioRecord", 0);
        // Only port 99 is made to fail, the one that encoding 2 plays on.
        if (step == "sound")
            Play().SetResult("PlayApi_OpenStream", 0, 99);
        if (step == "talk")
            m_adapter->SetResult("Korv_StartTalk", 0);

        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), result);
        QCOMPARE(m_module->Session(), nullptr);
        QCOMPARE(int(Play().Calls("PlayApi_CloseAudioRecord").size()), closedCaptures);
        QCOMPARE(int(Play().Calls("PlayApi_CloseStream", 99).size()), closedStreams);
        QCOMPARE(int(Play().Calls("PlayApi_StopSound").size()), closedStreams);
        // No step leaves a talk handle behind, so there is no adapter talk to stop, even when the
        // adapter itself was asked.
        QVERIFY(m_adapter->Calls("Korv_StopTalk").empty());
        // The offline, adapter and format causes are found before anything is opened, so the
        // capture is not even tried for them.
        const bool opensCapture = step == "capture" || step == "sound" || step == "talk";
        QCOMPARE(int(Play().Calls("PlayApi_OpenAudioRecord").size()), opensCapture ? 1 : 0);
        QCOMPARE(int(m_adapter->Calls("Korv_StartTalk").size()), step == "talk" ? 1 : 0);
        // A chunk still delivered by the library reaches nothing.
        Play().DeliverCapture(Chunk(960), true);
        QVERIFY(m_adapter->TalkPackets().empty());
        // The module takes a new talk afterwards.
        Play().Reset();
        m_adapter->Reset();
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, AddDevice(formats), 2), 0);
    }

    void stopOrderAndAnswersOf353() {
        const int device = AddDevice({{2, 16, 8000, 0}});
        const int other = AddDevice({{2, 16, 8000, 0}});
        // Stopping when no talk runs counts as success, whereas stopping another device's talk is
        // answered -1 further down and touches nothing.
        QCOMPARE(Request(CDevTalkMdl::kCodeStopTalk, device), 0); // no talk
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        const int handle = m_module->Session()->TalkHandle();
        QVERIFY(handle != 0);
        // Play library: capture first, then the sound port; the adapter's talk after both.
        QCOMPARE(Names(Play().Calls()),
                 (std::vector<std::string>{"PlayApi_OpenAudioRecord", "PlayApi_OpenStream", "PlayApi_SetStreamOpenMode",
                                           "PlayApi_SetDisplayBuf", "PlayApi_StartPlay", "PlayApi_PlaySound"}));
        ClearCalls();
        QCOMPARE(Request(CDevTalkMdl::kCodeStopTalk, other), -1);
        QVERIFY(m_module->Session() != nullptr);
        QVERIFY(Play().Calls().empty());
        QVERIFY(m_adapter->Calls().empty());

        QCOMPARE(Request(CDevTalkMdl::kCodeStopTalk, device), 0);
        QCOMPARE(m_module->Session(), nullptr);
        QCOMPARE(Names(Play().Calls()), (std::vector<std::string>{"PlayApi_CloseAudioRecord", "PlayApi_StopSound",
                                                                  "PlayApi_StopPlay", "PlayApi_CloseStream"}));
        const std::vector<TestAdapterCall> stops = m_adapter->Calls("Korv_StopTalk");
        QCOMPARE(int(stops.size()), 1);
        QCOMPARE(stops[0].args[0], int64_t(handle));
        QCOMPARE(stops[0].args[1], int64_t(0));

        // As a notification it is answered too.
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        // Uses Send because Request can only send requests; the list must hold exactly one
        // response, with result 0.
        QCOMPARE(Send(CDevTalkMdl::kCodeStopTalk, kMessageNotify, device), QList<int>{0});
        QCOMPARE(m_module->Session(), nullptr);
    }

    void offlineNotification() {
        const int device = AddDevice({{2, 16, 8000, 0}});
        const int other = AddDevice({{2, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        // The notification names a device, and only the talk of that device is ended. In both
        // cases the empty list shows that it gets no answer.
        QVERIFY(Send(kCodeTalkDropDevice, kMessageNotify, other).isEmpty());
        QVERIFY(m_module->Session() != nullptr);
        QVERIFY(m_adapter->Calls("Korv_StopTalk").empty());
        QVERIFY(Send(kCodeTalkDropDevice, kMessageNotify, device).isEmpty());
        QCOMPARE(m_module->Session(), nullptr);
        QCOMPARE(int(m_adapter->Calls("Korv_StopTalk").size()), 1);
        QCOMPARE(int(Play().Calls("PlayApi_CloseAudioRecord").size()), 1);
    }

    // A device that takes no talk data holds a send up on the capture thread: the stop neither waits
    // for it nor for the capture thread, ends the adapter's talk first (which ends the send), and
    // closes the rest as ever.
    void stopWhileASendIsHeldUp() {
        const int device = AddDevice({{2, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        const int handle = m_module->Session()->TalkHandle();
        ClearCalls();
        m_adapter->HoldTalkSends(true);
        std::thread capture([&] { Play().DeliverCapture(Chunk(320)); });
        // The stop must not begin before the send is really inside the adapter, or the test would
        // pass without the two ever meeting.
        QCOMPARE(m_adapter->WaitHeldTalkSends(1), 1);

        // The stop runs on a thread of its own so that its time can be limited; called directly, a
        // stop that waits would hang the test.
        auto stopped = std::async(std::launch::async, [&] { return Request(CDevTalkMdl::kCodeStopTalk, device); });
        const bool inTime = stopped.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
        // The send is released and the capture thread joined before the check, because a failing
        // check returns at once: destroying a thread not yet joined ends the program, and the
        // future's destructor waits for the stop.
        m_adapter->HoldTalkSends(false); // what a stop that waits for the send waits for
        capture.join();
        QVERIFY2(inTime, "the stop waited for the held send");
        QCOMPARE(stopped.get(), 0);
        QCOMPARE(m_module->Session(), nullptr);
        const std::vector<TestAdapterCall> stops = m_adapter->Calls("Korv_StopTalk");
        QCOMPARE(int(stops.size()), 1);
        QCOMPARE(stops[0].args[0], int64_t(handle));
        QCOMPARE(int(Play().Calls("PlayApi_CloseAudioRecord").size()), 1);
        QCOMPARE(int(Play().Calls("PlayApi_StopSound").size()), 1);
    }

    // A device that stops taking the talk's audio (its connection cut) has ended the talk: the module
    // ends it and tells the user interface once; a refusal now and then ends nothing.
    void deviceThatStopsTakingAudioEndsTheTalk() {
        const int device = AddDevice({{2, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        // A chunk of 960 bytes makes one packet, so each chunk is one refusal or one acceptance.
        // The queue is run afterwards so that the module takes up what the session reported during
        // the capture callback.
        auto deliver = [this](int chunks) {
            for (int i = 0; i < chunks; ++i)
                QVERIFY(Play().DeliverCapture(Chunk(960)));
            while (m_module->Step() == 0) {
            }
        };
        m_adapter->SetResult("Korv_SendTalkData", 0);
        // With a limit of 5, four refusals, one accepted packet and four more refusals make eight
        // in all but never five in a row, so the talk goes on. The single chunk after that is the
        // fifth in a row.
        deliver(TalkSession::kRefusalsToEnd - 1);
        m_adapter->SetResult("Korv_SendTalkData", 1);
        deliver(1);
        m_adapter->SetResult("Korv_SendTalkData", 0);
        deliver(TalkSession::kRefusalsToEnd - 1);
        QVERIFY(m_module->Session() != nullptr);
        QVERIFY(m_router.Take(kEventTalkEnded).isEmpty());
        deliver(1);
        QCOMPARE(m_module->Session(), nullptr);
        const QList<CommandMessage> ended = m_router.Take(kEventTalkEnded);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0].deviceId, device);
        QCOMPARE(int(m_adapter->Calls("Korv_StopTalk").size()), 1);
        // The capture has closed with the talk: nothing more reaches the module.
        QVERIFY(!Play().DeliverCapture(Chunk(960)));
        while (m_module->Step() == 0) {
        }
        QVERIFY(m_router.Take(kEventTalkEnded).isEmpty());
    }

    // The talk's log lines name the device by its address and port, never by its number.
    void logLinesNameTheDevice() {
        // Static because the message handler is a plain function pointer, and a lambda can become
        // one only if it captures nothing. A static list keeps its contents, hence the clear.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { lines.append(line); });
        const int device = AddDevice({{2, 16, 8000, 0}});
        // Built before the second device is added, since that raises m_port; the failure line is
        // compared with the new port instead.
        const QString where = QStringLiteral("10.0.0.7:%1").arg(m_port);
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 2), 0);
        QCOMPARE(Request(CDevTalkMdl::kCodeStopTalk, device, 2), 0);
        const int offline = AddDevice({{2, 16, 8000, 0}}, kFac, 3);
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, offline, 2), int(TalkSession::kOffline));
        // The former handler is put back before the checks, as a failing one leaves the function
        // and would leave the collecting handler installed.
        qInstallMessageHandler(previous);
        QVERIFY2(lines.contains(QStringLiteral("talk started: ") + where), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains(QStringLiteral("talk stopped: ") + where), qPrintable(lines.join('|')));
        QVERIFY2(!lines.filter(QStringLiteral("talk failed to start"))
                      .filter(QStringLiteral("10.0.0.7:%1").arg(m_port))
                      .isEmpty(),
                 qPrintable(lines.join('|')));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QStringLiteral("device %1").arg(device)), qPrintable(line));
    }

    // Callbacks arriving after a stop, and after the module is gone, change nothing.
    void lateCallbacks() {
        const int device = AddDevice({{0, 16, 8000, 0}});
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 0), 0);
        const int handle = m_module->Session()->TalkHandle();
        QCOMPARE(Request(CDevTalkMdl::kCodeStopTalk, device), 0);
        ClearCalls();
        // The true result shows that the callback was really called, so the empty records below
        // mean that the session ignored it and not that nothing arrived.
        QVERIFY(Play().DeliverCapture(Chunk(1024), true));
        QVERIFY(m_adapter->DeliverTalkData(handle, Chunk(64), 0, true));
        QVERIFY(m_adapter->TalkPackets().empty());
        QVERIFY(Play().Calls("PlayApi_InputData").empty());

        // A talk still running when the module goes is stopped; later callbacks reach nothing.
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 0), 0);
        const int second = m_module->Session()->TalkHandle();
        // Destroying the module must stop the talk and withdraw the session from the callbacks,
        // since the library and the adapter still hold the session's address as their user
        // pointer.
        m_module.reset();
        QCOMPARE(int(m_adapter->Calls("Korv_StopTalk").size()), 1);
        m_adapter->ClearCalls();
        Play().ClearCalls();
        QVERIFY(Play().DeliverCapture(Chunk(1024), true));
        QVERIFY(m_adapter->DeliverTalkData(second, Chunk(64), 0, true));
        QVERIFY(m_adapter->Calls("Korv_SendTalkData").empty());
        QVERIFY(Play().Calls("PlayApi_InputData").empty());
        // Audio of another talk handle is not played either.
        m_module = std::make_unique<CDevTalkMdl>(&m_router, m_install->Registry(), m_channels.get());
        QCOMPARE(Request(CDevTalkMdl::kCodeStartTalk, device, 0), 0);
        // A session is registered this time, so the data is kept out by its handle, which belongs
        // to the first talk, and not by a missing session.
        QVERIFY(m_adapter->DeliverTalkData(handle, Chunk(64), 0, true));
        QVERIFY(Play().Calls("PlayApi_InputData").empty());
    }
};

QTEST_MAIN(TalkModuleTest)
#include "TalkModuleTest.moc"
