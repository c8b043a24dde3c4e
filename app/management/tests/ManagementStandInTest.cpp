/*
 * Checks the remote configuration page on its own, inside a bare parent widget. One test looks at
 * what the page shows, a label with its class name that fills the page. The other drives its
 * interface and reads back the list of calls the page recorded, in the order they were made.
 */
#include "CSubRemoteCfg.h"

#include <QLabel>
#include <QtTest>

#include <memory>

class ManagementStandInTest : public QObject {
    Q_OBJECT
private slots:
    void pagesShowTheirName_data();
    void pagesShowTheirName();
    void remoteConfigKeepsDeviceAndAnswers();
};

void ManagementStandInTest::pagesShowTheirName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("remote configuration") << "CSubRemoteCfg";
}

void ManagementStandInTest::pagesShowTheirName() {
    QFETCH(QString, name);
    QWidget parent;
    QWidget* page = new CSubRemoteCfg(&parent);
    page->resize(300, 200);
    parent.resize(300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(page->parentWidget(), &parent);
    auto* label = page->findChild<QLabel*>(QStringLiteral("pageName"));
    // Ends the test here when the label is missing, before the pointer is used.
    QVERIFY(label);
    QCOMPARE(label->text(), name);
    // The label fills the page, not a zero-sized corner.
    QVERIFY(label->width() > 200 && label->height() > 100);
}

void ManagementStandInTest::remoteConfigKeepsDeviceAndAnswers() {
    QWidget parent;
    auto* host = new CSubRemoteCfg(&parent);
    parent.show();
    host->SetDevice(42);
    host->ShowConfigure(false);
    QVERIFY(host->isHidden());
    host->ShowConfigure(true);
    QVERIFY(!host->isHidden());
    QCOMPARE(host->Device(), 42L);
    int buffer = 0;
    host->OnGetConfigResult(5, 1001, intptr_t(&buffer), 0);
    host->OnSetConfigResult(6, 1002, 0, -1);
    const QList<MainWindowCall> calls = host->TakeCalls();
    // SetDevice, two ShowConfigure calls and the two result handlers make five entries, so the
    // results sit at the indexes 3 and 4. The buffer's address is compared as a number and never
    // followed.
    QCOMPARE(calls.size(), 5);
    QCOMPARE(calls[0].args, (QList<qint64>{42}));
    QCOMPARE(calls[3].name, QStringLiteral("OnGetConfigResult"));
    QCOMPARE(calls[3].args, (QList<qint64>{5, 1001, qint64(intptr_t(&buffer)), 0}));
    QCOMPARE(calls[4].name, QStringLiteral("OnSetConfigResult"));
    QCOMPARE(calls[4].args, (QList<qint64>{6, 1002, 0, -1}));
}

QTEST_MAIN(ManagementStandInTest)
#include "ManagementStandInTest.moc"
