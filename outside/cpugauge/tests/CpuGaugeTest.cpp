/*
 * Checks the gauge by rewriting a small statistics file between readings and calling Sample
 * directly, so no test has to wait for the timer. The file must be written before the gauge is
 * built, because the constructor already takes the baseline reading from it. Further tests cover
 * failed readings, the life of the timer, the machine's real counters and the painted pixels.
 */
#include "CpuGauge.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The gauge over a statistics file of our own, written line by line as the kernel would.
class CpuGaugeTest : public QObject {
    Q_OBJECT
private:
    // Shared by all tests of the class, so a file written by one test is still there for the next.
    QTemporaryDir m_dir;
    QString StatPath() const { return m_dir.filePath("stat"); }
    // Replaces the whole file, and the closing QFile flushes it before the next reading. The cpu0
    // and intr lines are there to be ignored.
    void WriteStat(const QByteArray& firstLine) {
        QFile file(StatPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(firstLine + "\ncpu0 1 2 3 4 5 6 7\nintr 12345\n");
    }

private slots:
    void loadFromTwoReadings_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("load");
        QTest::newRow("half busy") << QByteArray("cpu  0 0 0 0 0 0 0 0 0 0") << QByteArray("cpu  50 0 0 50 0 0 0 0 0 0")
                                   << 50;
        // The total grows from 120 to 215 and idle plus iowait from 100 to 175, so 20 of 95 were
        // busy: 21 percent.
        QTest::newRow("iowait is not work")
            << QByteArray("cpu  10 0 10 100 0 0 0") << QByteArray("cpu  30 0 10 150 25 0 0") << 21;
        // Eight fields add up to 100 with 10 of them idle; dropping any nonzero busy field would
        // change the 90.
        QTest::newRow("all parts count") << QByteArray("cpu  0 0 0 0 0 0 0 0")
                                         << QByteArray("cpu  10 10 10 10 0 10 10 40") << 90;
        // Adding the last two fields would give 150 busy of 200, or 75 percent, instead of 50.
        QTest::newRow("guest time not counted twice")
            << QByteArray("cpu  0 0 0 0 0 0 0 0 0 0") << QByteArray("cpu  50 0 0 50 0 0 0 0 50 50") << 50;
        QTest::newRow("idle") << QByteArray("cpu  5 5 5 5 5") << QByteArray("cpu  5 5 5 105 5") << 0;
        // The span is zero here, so this row also guards against a division by zero.
        QTest::newRow("no time passed") << QByteArray("cpu  5 5 5 5 5") << QByteArray("cpu  5 5 5 5 5") << 0;
        QTest::newRow("counters went back") << QByteArray("cpu  50 0 0 50 0") << QByteArray("cpu  10 0 0 10 0") << 0;
        QTest::newRow("malformed number") << QByteArray("cpu  0 0 0 0 0") << QByteArray("cpu  5x 0 0 5 0") << 0;
        QTest::newRow("short line") << QByteArray("cpu  0 0 0 0 0") << QByteArray("cpu  5 0 0") << 0;
        // Has enough numbers to pass the length check, so only the name cpu0 can get it refused.
        QTest::newRow("not the sum line") << QByteArray("cpu  0 0 0 0 0") << QByteArray("cpu0 50 0 0 50 0") << 0;
        QTest::newRow("empty file") << QByteArray("cpu  0 0 0 0 0") << QByteArray() << 0;
    }
    void loadFromTwoReadings() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, load);
        WriteStat(first);
        CpuGauge gauge(nullptr, StatPath());
        QCOMPARE(gauge.Load(), 0);
        WriteStat(second);
        gauge.Sample();
        QCOMPARE(gauge.Load(), load);
    }

    // A bad reading in between keeps the last load and the next good reading counts from the
    // last good one.
    void badReadingKeepsLoad() {
        WriteStat("cpu  0 0 0 0 0");
        CpuGauge gauge(nullptr, StatPath());
        WriteStat("cpu  30 0 0 70 0");
        gauge.Sample();
        QCOMPARE(gauge.Load(), 30);
        QFile::remove(StatPath());
        gauge.Sample();
        QCOMPARE(gauge.Load(), 30);
        // Counted from the last good reading, the total grows by 100 and idle by 40, which gives
        // 60. Counting from the very first reading would give 45.
        WriteStat("cpu  90 0 0 110 0");
        gauge.Sample();
        QCOMPARE(gauge.Load(), 60);
    }

    void missingFile() {
        // Uses a name no test writes, since the usual file may remain from an earlier test. Failed
        // readings must not stop the timer.
        CpuGauge gauge(nullptr, m_dir.filePath("absent"));
        gauge.Sample();
        QCOMPARE(gauge.Load(), 0);
        QVERIFY(gauge.IsSampling());
    }

    void samplesOnceASecondUntilStopped() {
        WriteStat("cpu  0 0 0 0 0");
        QWidget parent;
        // The parent on the stack owns the gauge and deletes it at the end of the test.
        auto* gauge = new CpuGauge(&parent, StatPath());
        QCOMPARE(gauge->parentWidget(), &parent);
        QTimer* timer = gauge->findChild<QTimer*>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(gauge->IsSampling());
        gauge->StopGetInfo();
        QVERIFY(!gauge->IsSampling());
        gauge->StopGetInfo();
        QVERIFY(!gauge->IsSampling());
        QVERIFY(!timer->isActive());
    }

    // The real statistics file of this machine gives a load in range.
    void realStatistics() {
        CpuGauge gauge;
        // Both readings may fall within the same counter tick; the load then stays 0, which is
        // still in range.
        gauge.Sample();
        QVERIFY(gauge.Load() >= 0 && gauge.Load() <= 100);
    }

    // The bar fills the share of the width that the load gives.
    void barShowsLoad() {
        WriteStat("cpu  0 0 0 0 0");
        CpuGauge gauge(nullptr, StatPath());
        gauge.resize(200, 25);
        WriteStat("cpu  25 0 0 75 0");
        gauge.Sample();
        QCOMPARE(gauge.Load(), 25);
        const QImage image = gauge.grab().toImage();
        QCOMPARE(image.size(), QSize(200, 25));
        const QRgb filled = image.pixel(20, 2);
        const QRgb empty = image.pixel(150, 2);
        QVERIFY(filled != empty);
        // 25 percent of 200 pixels ends the fill at x = 50, so 45 and 55 lie on either side of the
        // edge.
        QCOMPARE(image.pixel(45, 2), filled);
        QCOMPARE(image.pixel(55, 2), empty);
        QVERIFY(qGreen(filled) > qRed(filled));
    }
};

QTEST_MAIN(CpuGaugeTest)
#include "CpuGaugeTest.moc"
