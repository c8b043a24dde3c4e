// What the alarm path uses of the e-map: the viewer's alarm signal and the drag payload of a tree item.
#include "CEMapDlg.h"
#include "MyMimeData.h"

#include <QSignalSpy>
#include <QtTest>

// Checks that the viewer's two alarm calls come out of one signal with the expected arguments, and
// that the drag payload offers a single private format and returns the pointer-wide value put into
// it.
class EMapAlarmTest : public QObject {
    Q_OBJECT
private slots:
    void alarmsReachTheSignal() {
        CEMapDlg dialog;
        QSignalSpy spy(&dialog, &CEMapDlg::sig_emapAlarm);
        dialog.EmitEmapAlarm(7, 3, 1, 1);
        dialog.EmitDeviceAlarmsCleared(7, 4);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0], (QVariantList{QVariant::fromValue(7UL), 3, 1, 1}));
        // Clearing a device's alarms arrives as channel value -1 between two zeros; the 4 passed
        // in does not appear in the signal.
        QCOMPARE(spy[1], (QVariantList{QVariant::fromValue(7UL), 0, -1, 0}));
        // Comparing QVariants may convert between number types, so the exact type is checked
        // separately.
        QCOMPARE(spy[0][0].userType(), int(QMetaType::ULong));
    }

    void payloadCarriesOneItemValue() {
        MyMimeData payload;
        QCOMPARE(payload.formats(), QStringList{QStringLiteral("mydata")});
        QVERIFY(payload.hasFormat(QStringLiteral("mydata")));
        QVERIFY(!payload.hasFormat(QStringLiteral("text/plain")));
        QCOMPARE(payload.GetItem(), intptr_t(0));
        int item = 0;
        payload.SetItem(reinterpret_cast<intptr_t>(&item));
        QCOMPARE(payload.GetItem(), reinterpret_cast<intptr_t>(&item));
        static_assert(sizeof(payload.GetItem()) == sizeof(void*), "the item value is pointer-wide");
    }
};

QTEST_MAIN(EMapAlarmTest)
#include "EMapAlarmTest.moc"
