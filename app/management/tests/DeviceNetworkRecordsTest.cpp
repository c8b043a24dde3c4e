// The device network records: through a CommandMessage's text fields and through a queued signal
// from a worker thread to the GUI thread.
#include "DeviceNetworkRecords.h"
#include "CommandMessage.h"

#include <QThread>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <future>

namespace {

// Every byte set, so that a copy that drops or moves one byte shows.
template <class Record> Record Patterned(uint8_t seed) {
    // The record is filled as raw bytes, padding included, so it must be trivially copyable. Seed
    // 1 gives 1, 8, 15 and so on; as 7 is odd, values repeat only after 256 bytes, and neighbours
    // always differ.
    Record record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return record;
}

// Padding counts as well, which suits records that are moved as plain bytes.
template <class Record> bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class Emitter : public QObject {
    Q_OBJECT
signals:
    void sig_records(int result, LOGININFO login, RQ_NET_CONFIGURE network, RQ_CONFIG_NET_COMMON* block);
};

// Keeps the arguments of the last delivery, the thread it ran on and the number of deliveries. The
// block is kept as a bare pointer and not freed here.
class Receiver : public QObject {
    Q_OBJECT
public:
    QThread* thread = nullptr;
    LOGININFO login;
    RQ_NET_CONFIGURE network{};
    RQ_CONFIG_NET_COMMON* block = nullptr;
    int calls = 0;
public slots:
    void slot_records(int, LOGININFO l, RQ_NET_CONFIGURE n, RQ_CONFIG_NET_COMMON* b) {
        thread = QThread::currentThread();
        login = l;
        network = n;
        block = b;
        ++calls;
    }
};

} // namespace

class DeviceNetworkRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void recordsCrossTheMessageTextFieldsUnchanged() {
        const auto login = Patterned<LOGININFO>(1);
        const auto network = Patterned<RQ_NET_CONFIGURE>(2);
        const auto block = Patterned<RQ_CONFIG_NET_COMMON>(3);

        // Both fields are filled before either is read back, so a record running over from text
        // into text2 would show.
        CommandMessage request{};
        std::memcpy(request.text, &network, sizeof network);
        std::memcpy(request.text2, &login, sizeof login);
        CommandMessage copy = request; // messages travel by value
        RQ_NET_CONFIGURE networkBack{};
        LOGININFO loginBack;
        std::memcpy(&networkBack, copy.text, sizeof networkBack);
        std::memcpy(&loginBack, copy.text2, sizeof loginBack);
        QVERIFY(SameBytes(networkBack, network));
        QVERIFY(SameBytes(loginBack, login));

        CommandMessage lan{};
        std::memcpy(lan.text, &block, sizeof block);
        RQ_CONFIG_NET_COMMON blockBack{};
        // The temporary message lives until the end of the full expression, so its text is still
        // valid while memcpy reads it.
        std::memcpy(&blockBack, CommandMessage(lan).text, sizeof blockBack);
        QVERIFY(SameBytes(blockBack, block));
    }

    void layoutReadsTheBlockFields() {
        // The block is written by byte offset and read by field name, which ties the layout to
        // fixed places: ip at 64 to 67, port at 80 in the machine's byte order, mac at 109.
        RQ_CONFIG_NET_COMMON block{};
        block.bytes[64] = 192;
        block.bytes[67] = 7;
        const int32_t port = 37777;
        std::memcpy(block.bytes + 80, &port, 4);
        // 18 bytes are the 17 characters and the terminator, at which QByteArray stops reading.
        std::memcpy(block.bytes + 109, "02:00:00:00:00:07", 18);
        NetCommonLayout fields;
        std::memcpy(&fields, &block, sizeof fields);
        QCOMPARE(int(fields.ip[0]), 192);
        QCOMPARE(int(fields.ip[3]), 7);
        QCOMPARE(fields.port, 37777);
        QCOMPARE(QByteArray(fields.mac), QByteArray("02:00:00:00:00:07"));
    }

    void queuedSignalCarriesAllThreeToTheGuiThread() {
        // Queued delivery copies the arguments through their meta types, so these must be
        // registered before the string-based connect looks them up by name.
        RegisterDeviceNetworkRecords();
        Emitter emitter;
        Receiver receiver;
        QVERIFY(connect(&emitter, &Emitter::sig_records, &receiver, &Receiver::slot_records, Qt::QueuedConnection));
        // The string-based form resolves the types by their registered names.
        QVERIFY(connect(&emitter, SIGNAL(sig_records(int, LOGININFO, RQ_NET_CONFIGURE, RQ_CONFIG_NET_COMMON*)),
                        &receiver, SLOT(slot_records(int, LOGININFO, RQ_NET_CONFIGURE, RQ_CONFIG_NET_COMMON*)),
                        Qt::QueuedConnection));

        const auto login = Patterned<LOGININFO>(11);
        const auto network = Patterned<RQ_NET_CONFIGURE>(12);
        // Only the pointer is copied into the queued calls, so both deliveries share this one
        // block and the test stays its owner.
        auto* block = new RQ_CONFIG_NET_COMMON(Patterned<RQ_CONFIG_NET_COMMON>(13));
        // The emit's end is also told through a promise, waited for without running events: QThread::wait()
        // waits inside Qt, where the thread sanitizer cannot see that the queued copies were made before.
        std::promise<void> emitted;
        QThread* worker = QThread::create([&] {
            emit emitter.sig_records(0, login, network, block);
            emitted.set_value();
        });
        worker->start();
        // Waiting on the future runs no events, so no slot has been called yet; the deliveries
        // start in the QTRY_COMPARE below.
        QVERIFY(emitted.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        // The thread must have finished before its object is deleted, since destroying a running
        // QThread aborts the program.
        QVERIFY(worker->wait(10000));
        delete worker;

        // One emit over two connections gives two calls.
        QTRY_COMPARE(receiver.calls, 2);
        QCOMPARE(receiver.thread, QThread::currentThread());
        QVERIFY(SameBytes(receiver.login, login));
        QVERIFY(SameBytes(receiver.network, network));
        QCOMPARE(receiver.block, block);
        QVERIFY(SameBytes(*receiver.block, Patterned<RQ_CONFIG_NET_COMMON>(13)));
        // Freed only after both deliveries have arrived and the contents were compared; any
        // earlier, a slot would be handed a dangling pointer.
        delete block;
    }
};

QTEST_MAIN(DeviceNetworkRecordsTest)
#include "DeviceNetworkRecordsTest.moc"
