// The peer server's address on the system page of the whole client on an X server, typed with the
// operator's keys and confirmed with the mouse: only a host and a port from 1 to 65535, or no server
// at all, reaches Config.ini; anything else is refused with its cause and the file keeps what it had.
#include "ClientE2EFixture.h"

#include "CSystemManagePage.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "TipsDlg.h"

#include <QLineEdit>
#include <QSettings>
#include <QToolButton>

class SystemServerAddressClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;

    static QPoint Centre(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
    CSystemManagePage* Page() const { return m_client.window->SystemPage(); }
    QPair<QString, int> StoredServer() const {
        QSettings config(m_client.m_tree.Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        return {config.value(QStringLiteral("DDNS/ServerIP")).toString(),
                config.value(QStringLiteral("DDNS/ServerPort")).toInt()};
    }

private slots:
    void initTestCase() {
        // OK-only prompts are logged; a restart offered is declined.
        TipsDlg::SetTestAnswer(0);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        // After the window, which installs the program's log handler.
        m_prompts = std::make_unique<PromptLog>();
        auto* tab = ChildNamed<QToolButton>(m_client.window.get(), "tabpage_SystemManage");
        QVERIFY(XClick(Centre(tab), 1));
        QTRY_VERIFY_WITH_TIMEOUT(Page() && Page()->isVisible(), 10000);
    }
    void cleanupTestCase() {
        m_client.window.reset();
        m_prompts.reset();
        TipsDlg::ClearTestAnswer();
    }

    void onlyAHostAndAPortAreStored_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "ddns.example.org:8000" << true << "ddns.example.org" << 8000;
        QTest::newRow("markup and a port too high") << "<b>x&:99999" << false << "ddns.example.org" << 8000;
        QTest::newRow("port 0") << "10.0.0.5:0" << false << "ddns.example.org" << 8000;
        QTest::newRow("port 65536") << "10.0.0.5:65536" << false << "ddns.example.org" << 8000;
        QTest::newRow("no port") << "10.0.0.5" << false << "ddns.example.org" << 8000;
        QTest::newRow("address mistyped as a name") << "0x7f.0.0.1:80" << false << "ddns.example.org" << 8000;
        QTest::newRow("address and highest port") << "10.0.0.5:65535" << true << "10.0.0.5" << 65535;
        QTest::newRow("no server") << "" << true << "" << 0;
    }
    void onlyAHostAndAPortAreStored() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QString, host);
        QFETCH(int, port);
        auto* field = ChildNamed<QLineEdit>(Page(), "m_leZOBTAddr");
        if (field->isReadOnly()) {
            QTest::mouseClick(ChildNamed<QToolButton>(Page(), "m_btnChange"), Qt::LeftButton);
            QTRY_VERIFY(!field->isReadOnly());
        }
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        m_prompts->Take();
        QTest::mouseClick(ChildNamed<QToolButton>(Page(), "m_btnOK"), Qt::LeftButton);
        const QString refusal = PromptLog::Question("Tip.The server address must be a host name or IPv4 address, a "
                                                    "colon and a port from 1 to 65535 (for example 192.168.1.2:8000).");
        // Take empties the log: what it gives is gathered until the state asserted is there.
        QStringList asked;
        if (taken) {
            QTRY_COMPARE(StoredServer(), qMakePair(host, port));
            asked += m_prompts->Take();
            QVERIFY(!asked.contains(refusal));
        } else {
            QTRY_VERIFY((asked += m_prompts->Take()).contains(refusal));
            QCOMPARE(asked, QStringList{refusal});
        }
        QCOMPARE(StoredServer(), qMakePair(host, port));
    }
};

QTEST_MAIN(SystemServerAddressClientE2E)
#include "SystemServerAddressClientE2E.moc"
