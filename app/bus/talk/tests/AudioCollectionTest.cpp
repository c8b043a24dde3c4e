// The microphone capture service: its sink, and its signals emitted on its own thread and from a
// worker thread (no input device here: the success flag stays false).
#include "CAudioCollection.h"
#include "QMyIODevice.h"

#include <QAudioDeviceInfo>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

namespace {

// Chunks written to a QMyIODevice end up as lengths in a Sink, which shows whether and with what
// size the registered function was called. The first test drives that device directly. The other
// two go through the shared CAudioCollection, emitting its open and close signals with a callback,
// a user pointer and a result flag that is read as soon as the emit returns. They are skipped on a
// machine with an input device, since they expect the open to fail.
struct Sink {
    std::vector<int> lengths;
};

void Collect(const char*, int length, void* user) {
    static_cast<Sink*>(user)->lengths.push_back(length);
}

} // namespace

class AudioCollectionTest : public QObject {
    Q_OBJECT

private slots:
    void sinkCallsBackOnlyWithCallbackAndUser() {
        QMyIODevice device;
        QVERIFY(device.open(QIODevice::ReadWrite | QIODevice::Truncate));
        Sink sink;
        const QByteArray chunk(640, 'x');
        // A device without a complete callback pair still accepts the whole chunk: write() returns
        // 640 while nothing is recorded.
        QCOMPARE(device.write(chunk), qint64(640));
        device.SetCallback(&Collect, nullptr);
        QCOMPARE(device.write(chunk), qint64(640));
        device.SetCallback(nullptr, &sink);
        QCOMPARE(device.write(chunk), qint64(640));
        QVERIFY(sink.lengths.empty());
        device.SetCallback(&Collect, &sink);
        QCOMPARE(device.write(chunk.left(320)), qint64(320));
        QCOMPARE(sink.lengths, std::vector<int>{320});
        char buffer[16];
        // Although the device is open for reading too, a read gives 0 bytes, not the -1 of an
        // error.
        QCOMPARE(device.read(buffer, sizeof buffer), qint64(0));
        device.close();
        QVERIFY(!device.isOpen());
    }

    void openAndCloseOnTheOwnThread() {
        if (!QAudioDeviceInfo::defaultInputDevice().isNull())
            QSKIP("an input device exists here");
        CAudioCollection* capture = CAudioCollection::GetInstance();
        QCOMPARE(CAudioCollection::GetInstance(), capture);
        Sink sink;
        // Starts true so that the comparison passes only if the slot wrote the flag during the
        // emit.
        bool ok = true;
        emit capture->sig_OpenAudioRecord(reinterpret_cast<void*>(&Collect), 16, 8000, 320, 0,
                                          reinterpret_cast<long>(&sink), &ok);
        QCOMPARE(ok, false);
        emit capture->sig_CloseAudioRecord(&ok);
        QCOMPARE(ok, false);
    }

    void openAndCloseFromAWorkerThread() {
        if (!QAudioDeviceInfo::defaultInputDevice().isNull())
            QSKIP("an input device exists here");
        CAudioCollection* capture = CAudioCollection::GetInstance();
        Sink sink;
        // Atomics: the thread's end is handed to wait() inside Qt, where the thread sanitizer cannot see it.
        std::atomic<int> opened{-1};
        std::atomic<bool> closeReturned{false};
        QThread* worker = QThread::create([&] {
            bool ok = true; // the slot writes false before the emit returns
            emit capture->sig_OpenAudioRecord(reinterpret_cast<void*>(&Collect), 16, 8000, 320, 0,
                                              reinterpret_cast<long>(&sink), &ok);
            opened = ok ? 1 : 0;
            bool closeOk = false;
            emit capture->sig_CloseAudioRecord(&closeOk);
            closeReturned = true;
        });
        worker->start();
        // The polling keeps this thread's event loop turning, so a slot call the worker hands over
        // to it can run; a bare wait() would block it.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        worker->wait();
        delete worker;
        QCOMPARE(opened.load(), 0);
        QVERIFY(closeReturned);
        CAudioCollection::ReleaseInstance();
    }
};

QTEST_MAIN(AudioCollectionTest)
#include "AudioCollectionTest.moc"
