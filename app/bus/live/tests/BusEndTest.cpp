// The end of the running bus while a device does not answer a call that a module made: a PTZ command
// of the configuration module, a talk start, a record search of the playback module, the stop of a
// live stream. The end waits a few seconds and then leaves the call behind (its maker's adapter
// kept); the call's late return touches nothing.
#include "AdapterCallLanes.h"
#include "BusCodes.h"
#include "CConfigureMdl.h"
#include "CDevTalkMdl.h"
#include "CLogicMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"
#include "DecoderConfigBlocks.h"
#include "DeviceCallWatch.h"
#include "HeldCall.h"
#include "LiveModuleFixture.h"
#include "PlaybackStore.h"
#include "RequestBytes.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A call hook that holds every call of its export until released (at most 15 s).
class HeldExport : public HeldCall {
public:
    HeldExport() : HeldCall(15) {}
    static void Hook(const int64_t*, void* context) { static_cast<HeldExport*>(context)->Hold(); }
};

// The events the bus hands to the user interface.
class UiEvents {
public:
    static int Callback(const CommandMessage* message, void* user) {
        auto* self = static_cast<UiEvents*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_events.append(*message);
        return 0;
    }
    bool Has(int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const CommandMessage& m : m_events)
            if (m.code == code)
                return true;
        return false;
    }
    // The result of the answer of code; 99 while none came.
    int Answer(int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const CommandMessage& m : m_events)
            if (m.code == code && m.kind == kMessageResponse)
                return m.result;
        return 99;
    }

private:
    std::mutex m_mutex;
    QList<CommandMessage> m_events;
};

} // namespace

class BusEndTest : public QObject {
    Q_OBJECT

    LiveModuleFixture f;
    int m_device = 0;
    std::vector<std::unique_ptr<DecodeChannelManager>> m_keptChannels;

private slots:
    void initTestCase() {
        QVERIFY(f.SetUpProgram());
        m_device = f.AddDevice("Gate");
        TalkAudioFormatList talk{};
        talk.count = 1;
        talk.formats[0] = TalkAudioFormat{0, 16, 8000, 0};
        DataCenter::GetInstance()->SetDeviceTalkAbility(m_device, talk);
    }
    void cleanupTestCase() { f.TearDownProgram(); }

    void heldDeviceCallIsLeftBehind_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("code");
        QTest::newRow("configuration call") << QStringLiteral("Korv_SendPtzCtrl") << int(kCodePtzDirection);
        QTest::newRow("talk start") << QStringLiteral("Korv_StartTalk") << int(CDevTalkMdl::kCodeStartTalk);
        QTest::newRow("record search") << QStringLiteral("Korv_QueryRecrodFile")
                                       << int(CPlayBackMdl::kCodeQueryRecords);
        QTest::newRow("live stop") << QStringLiteral("Korv_StopRealPlay") << int(CRealPlayMdl::kCodeOpenVideo);
    }
    void heldDeviceCallIsLeftBehind() {
        QFETCH(QString, held);
        QFETCH(int, code);
        f.m_install->ResetAll();
        f.Adapter().Reset();
        auto channels = std::make_unique<DecodeChannelManager>(f.m_install->Registry());
        channels->CreateChannels(DecodeChannelManager::kChannels);
        UiEvents events;
        auto* bus = new CLogicMdl(true, f.m_install->Registry(), channels.get());
        bus->SetUiCallback(&UiEvents::Callback, &events);

        HeldExport hold;
        const QByteArray name = held.toLatin1();
        f.Adapter().SetCallHook(name.constData(), &HeldExport::Hook, &hold);
        CommandMessage m;
        m.code = code;
        m.kind = kMessageRequest;
        m.deviceId = m_device;
        if (code == int(CPlayBackMdl::kCodeQueryRecords)) {
            RecordQueryInfo query{};
            query.deviceId = m_device;
            PlaybackStore::GetInstance()->AddRecordQuery(77, query);
            m.param1 = 77;
        } else if (code == int(CRealPlayMdl::kCodeOpenVideo)) {
            // A stream that runs until the bus ends it.
            m.kind = kMessageNotify;
            m.param3 = 1;
            m.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
            bus->PostFromUi(m);
            QTRY_VERIFY_WITH_TIMEOUT(events.Has(kEventOpenVideo), velmotest::ScaledMs(10000));
        }
        if (code != int(CRealPlayMdl::kCodeOpenVideo)) {
            bus->PostFromUi(m);
            QVERIFY(hold.AwaitInside());
        }

        const std::shared_ptr<DeviceCallWatch> watches[] = {
            bus->ConfigureMdl()->DeviceCalls(), bus->DevTalkMdl()->DeviceCalls(), bus->PlayBackMdl()->DeviceCalls()};
        QElapsedTimer ending;
        ending.start();
        delete bus;
        const qint64 took = ending.elapsed();
        QVERIFY(hold.AwaitInside());
        QVERIFY(!hold.Left());
        QVERIFY2(took < velmotest::ScaledMs(8000), qPrintable(QStringLiteral("the bus took %1 ms to end").arg(took)));
        QVERIFY(AdapterCallLanes::AbandonedMakers().count(LiveModuleFixture::kFac) == 1);
        // The call returns late into a bus that is gone: the module's thread stays where it was.
        hold.Release();
        QTRY_VERIFY_WITH_TIMEOUT(hold.Left(), velmotest::ScaledMs(10000));
        if (code != int(CRealPlayMdl::kCodeOpenVideo)) {
            const auto kept = [&watches] {
                int threads = 0;
                for (const auto& watch : watches)
                    threads += watch->KeptThreads();
                return threads;
            };
            QTRY_COMPARE_WITH_TIMEOUT(kept(), 1, velmotest::ScaledMs(10000));
        }
        f.Adapter().SetCallHook(name.constData(), nullptr, nullptr);
        if (code == int(CPlayBackMdl::kCodeQueryRecords))
            PlaybackStore::GetInstance()->RemoveRecordQuery(77);
        // The channels stay to the end of the program: a module left behind may still hold them.
        m_keptChannels.push_back(std::move(channels));
        QCoreApplication::sendPostedEvents();
    }

    // The bus ends within its bound while the live module's record watch reads the free space of a
    // recording folder that does not answer (a network share gone away), and while the playback
    // module waits for a device to take the speed a seek restores.
    void heldDiskOrPlaybackControlHoldsUpNoEnd_data() {
        QTest::addColumn<bool>("disk");
        QTest::newRow("record folder's free space") << true;
        QTest::newRow("playback speed after a seek") << false;
    }
    void heldDiskOrPlaybackControlHoldsUpNoEnd() {
        QFETCH(bool, disk);
        f.m_install->ResetAll();
        f.Adapter().Reset();
        QTemporaryDir folders;
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = folders.filePath(QStringLiteral("records"));
            settings.Storage.PicturePath = folders.filePath(QStringLiteral("pictures"));
            settings.Storage.isCover = false;
        });
        auto channels = std::make_unique<DecodeChannelManager>(f.m_install->Registry());
        channels->CreateChannels(DecodeChannelManager::kChannels);
        UiEvents events;
        auto* bus = new CLogicMdl(true, f.m_install->Registry(), channels.get());
        bus->SetUiCallback(&UiEvents::Callback, &events);
        QWidget pane;

        // The held disk test runs on a thread the test does not own: it outlives the test function
        // until released, so it holds nothing of the function's frame.
        const auto hold = std::make_shared<HeldExport>();
        if (disk) {
            CommandMessage open;
            open.code = CRealPlayMdl::kCodeOpenVideo;
            open.kind = kMessageNotify;
            open.deviceId = m_device;
            open.param3 = 1;
            open.param5 = reinterpret_cast<intptr_t>(LiveModuleFixture::Window(1));
            bus->PostFromUi(open);
            QTRY_VERIFY_WITH_TIMEOUT(events.Has(kEventOpenVideo), velmotest::ScaledMs(10000));
            bus->RealPlayMdl()->SetFreeSpaceProbe([hold](const QString&, qint64* freeMiB) {
                hold->Hold();
                *freeMiB = 1000;
                return true;
            });
            CommandMessage record;
            record.code = CRealPlayMdl::kCodeStartRecord;
            record.kind = kMessageRequest;
            record.deviceId = m_device;
            bus->PostFromUi(record);
            QTRY_COMPARE_WITH_TIMEOUT(events.Answer(CRealPlayMdl::kCodeStartRecord), 0, velmotest::ScaledMs(10000));
        } else {
            TimePlaybackEntry entry;
            entry.nPlayId = 78;
            entry.nDevId = m_device;
            entry.tStart = 10000;
            entry.tPlayFrom = 10000;
            entry.tEnd = 10600;
            entry.nWndNo = 0;
            entry.pPlayWnd = &pane;
            entry.hPlayWnd = WId(0x100000000ull);
            PlaybackStore::GetInstance()->AddTimePlayback(78, entry);
            const auto request = [&](int code, int param3, int param7, int seek) {
                CommandMessage m;
                m.code = code;
                m.kind = kMessageRequest;
                m.param1 = 78;
                m.param2 = 1; // by time
                m.param3 = param3;
                m.param7 = param7;
                m.deviceId = seek;
                bus->PostFromUi(m);
            };
            request(CPlayBackMdl::kCodeStart, 0, 0, 0);
            QTRY_COMPARE_WITH_TIMEOUT(events.Answer(CPlayBackMdl::kCodeStart), 0, velmotest::ScaledMs(10000));
            request(CPlayBackMdl::kCodeSpeed, 1, 1, 0); // twice as fast
            QTRY_COMPARE_WITH_TIMEOUT(events.Answer(CPlayBackMdl::kCodeSpeed), 0, velmotest::ScaledMs(10000));
            f.Adapter().SetCallHook("Korv_PlaybackControl", &HeldExport::Hook, hold.get());
            request(CPlayBackMdl::kCodeSeek, 0, 0, 1); // restarts, then asks for the speed again
        }
        QVERIFY(hold->AwaitInside());

        QElapsedTimer ending;
        ending.start();
        delete bus;
        const qint64 took = ending.elapsed();
        QVERIFY(!hold->Left());
        QVERIFY2(took < velmotest::ScaledMs(8000), qPrintable(QStringLiteral("the bus took %1 ms to end").arg(took)));
        hold->Release();
        QTRY_VERIFY_WITH_TIMEOUT(hold->Left(), velmotest::ScaledMs(10000));
        f.Adapter().SetCallHook("Korv_PlaybackControl", nullptr, nullptr);
        if (!disk)
            PlaybackStore::GetInstance()->RemoveTimePlayback(78);
        m_keptChannels.push_back(std::move(channels));
        QCoreApplication::sendPostedEvents();
    }

    // A configuration read and a digital-tour read lend the device the request's own bytes: the
    // caller takes the answer from them while it waits; once it has stopped waiting (quit, or the
    // bus's end) the device's late answer writes only into those bytes, held by the call, and the
    // caller's memory, given back or used again meanwhile, is never written.
    void lentBytesOutliveTheirCaller_data() {
        QTest::addColumn<bool>("tour");
        QTest::addColumn<QString>("end");
        for (const bool tour : {false, true}) {
            const char* what = tour ? "tour" : "read";
            for (const char* end : {"answered while waited for", "after the wait ended at quit", "after the bus's end"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(what), QLatin1String(end))))
                    << tour << QString::fromLatin1(end);
        }
    }
    void lentBytesOutliveTheirCaller() {
        QFETCH(bool, tour);
        QFETCH(QString, end);
        f.m_install->ResetAll();
        f.Adapter().Reset();
        auto channels = std::make_unique<DecodeChannelManager>(f.m_install->Registry());
        channels->CreateChannels(DecodeChannelManager::kChannels);
        UiEvents events;
        auto* bus = new CLogicMdl(true, f.m_install->Registry(), channels.get());
        bus->SetUiCallback(&UiEvents::Callback, &events);

        const size_t size = tour ? DigitalTourBlock::kBytes : 64;
        const int command = tour ? DigitalTourBlock::kCommand : 116;
        const int code = tour ? kCodeGetDigitalTour : kCodeGetConfig;
        std::vector<uint8_t> device(size);
        for (size_t i = 0; i < size; ++i)
            device[i] = uint8_t(i * 7 + 3);
        f.Adapter().SetBlock(TestAdapterConfigBlock, command, device);
        HeldExport hold;
        f.Adapter().SetCallHook("Korv_GetDevConfig", &HeldExport::Hook, &hold);

        // The caller's memory, and the bytes its request lends.
        auto caller = std::make_unique<std::vector<uint8_t>>(size, uint8_t(0));
        std::shared_ptr<RequestBytes> lent = RequestBytes::Create({}, size);
        CommandMessage m;
        m.code = code;
        m.kind = kMessageRequest;
        m.deviceId = m_device;
        m.param5 = lent->Id();
        m.param7 = tour ? -1 : command;
        bus->PostFromUi(m);
        QVERIFY(hold.AwaitInside());

        if (end == QLatin1String("answered while waited for")) {
            hold.Release();
            QTRY_COMPARE_WITH_TIMEOUT(events.Answer(code), tour ? 1 : 0, velmotest::ScaledMs(10000));
            QVERIFY(lent->CopyAnswer(caller->data(), caller->size()));
            QVERIFY(*caller == device);
            delete bus;
        } else if (end == QLatin1String("after the wait ended at quit")) {
            // The caller stops waiting and its memory is given back; the answer comes later.
            lent.reset();
            caller.reset();
            auto reused = std::make_unique<std::vector<uint8_t>>(size, uint8_t(0));
            hold.Release();
            QTRY_COMPARE_WITH_TIMEOUT(events.Answer(code), tour ? 1 : 0, velmotest::ScaledMs(10000));
            QVERIFY(*reused == std::vector<uint8_t>(size, uint8_t(0)));
            delete bus;
        } else {
            // The bus ends with the device call under way, then the caller stops waiting; the device
            // answers into a bus that is gone.
            const std::shared_ptr<DeviceCallWatch> watch = bus->ConfigureMdl()->DeviceCalls();
            delete bus;
            QVERIFY(!hold.Left());
            lent.reset();
            caller.reset();
            auto reused = std::make_unique<std::vector<uint8_t>>(size, uint8_t(0));
            hold.Release();
            QTRY_VERIFY_WITH_TIMEOUT(hold.Left(), velmotest::ScaledMs(10000));
            QTRY_COMPARE_WITH_TIMEOUT(watch->KeptThreads(), 1, velmotest::ScaledMs(10000));
            QVERIFY(*reused == std::vector<uint8_t>(size, uint8_t(0)));
            QCOMPARE(events.Answer(code), 99);
        }
        f.Adapter().SetCallHook("Korv_GetDevConfig", nullptr, nullptr);
        m_keptChannels.push_back(std::move(channels));
        QCoreApplication::sendPostedEvents();
    }
};

QTEST_MAIN(BusEndTest)
#include "BusEndTest.moc"
