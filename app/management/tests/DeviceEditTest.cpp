// The device-add page's adding of ticked found devices (three paths), its new, edit and delete
// buttons, the marking of added rows and the operation-log entries.
#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DeviceInfoPage.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "ModalStep.h"
#include "OperationLogTexts.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

DeviceSearchResult Answer(const char* name, const char* address, int port, int fac) {
    DeviceSearchResult answer{};
    std::strcpy(answer.name, name);
    std::strcpy(answer.address, address);
    std::snprintf(answer.userName, sizeof answer.userName, "user-%s", address);
    std::snprintf(answer.password, sizeof answer.password, "pw-%s", address);
    std::snprintf(answer.mac, sizeof answer.mac, "02:00:00:00:%02x:%02x", fac, port % 256);
    answer.port = port;
    answer.fac = fac;
    answer.deviceKind = 2;
    return answer;
}

QString AddLog(const char* address) {
    return LanguageText("Tip.Add device,Ip:") + QLatin1String(address);
}

QStringList Addresses(const QList<DEVICE_INFO>& devices) {
    QStringList addresses;
    for (const DEVICE_INFO& device : devices)
        addresses << QString::fromUtf8(device.Adress);
    return addresses;
}

} // namespace

// The page runs against the real store, while m_operations takes the place of the device
// operations and records what was added, updated, deleted and told to the user. Each test calls
// Install, which clears these records, then works the page's buttons and compares.
class DeviceEditTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CDeviceAddPage> m_page;
    // DeviceOperations holds the address of this member from initTestCase to cleanupTestCase, so
    // the object has to stay in place for the whole run.
    DeviceOperationsDouble m_operations;
    std::unique_ptr<PromptLog> m_prompts;

    // The device-tree store with makers 0 and 4, answers at 10.5.0.1 to 10.5.0.4 (the second
    // without a name) and operations that reach the store.
    void Install() {
        m_page.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        DataCenter* store = DataCenter::GetInstance();
        DeviceTreeFixture::AddMakers({0, 4});
        store->AddSearchResult(Answer("Cam A", "10.5.0.1", 8000, 4));
        store->AddSearchResult(Answer("", "10.5.0.2", 8000, 4));
        store->AddSearchResult(Answer("Cam C", "10.5.0.3", 34567, 0));
        store->AddSearchResult(Answer("Cam D", "10.5.0.4", 34567, 0));
        // Assigning a fresh value clears the records and refusals of the previous test while the
        // installed address stays valid. applyToStore has to be set again afterwards.
        m_operations = DeviceOperationsDouble();
        m_operations.applyToStore = true;
        m_page = std::make_unique<CDeviceAddPage>();
        m_page->resize(900, 600);
        m_page->show();
        m_page->SwitchPage(0);
        // Setting up may leave log entries and prompts, as may the previous test. Both are taken
        // and dropped so that a test sees its own alone.
        TakeOperationLogTexts();
        m_prompts->Take();
    }
    QTableWidget* Found() { return ChildNamed<QTableWidget>(m_page.get(), "m_searchtableWidget"); }
    QTableWidget* Managed() { return ChildNamed<QTableWidget>(m_page.get(), "m_tableWidget"); }
    // Finds a found row by its address in column 3, or gives -1. Tick, Marked and Ticked use the
    // result unchecked, so they need an address that is in the table.
    int RowOf(const QString& address) {
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 3)->text() == address)
                return row;
        return -1;
    }
    void Tick(const QString& address) { Found()->item(RowOf(address), 0)->setCheckState(Qt::Checked); }
    // True when all seven cells are red, without flags and unselected, and the first is unticked.
    // One differing cell makes it false, so a negative answer does not say which part of the
    // marking is absent.
    bool Marked(const QString& address) {
        const int row = RowOf(address);
        for (int column = 0; column < 7; ++column) {
            const QTableWidgetItem* item = Found()->item(row, column);
            if (item->flags() != Qt::NoItemFlags || item->foreground().color() != QColor(255, 0, 0) ||
                item->isSelected())
                return false;
        }
        return Found()->item(row, 0)->checkState() == Qt::Unchecked;
    }
    bool Ticked(const QString& address) { return Found()->item(RowOf(address), 0)->checkState() == Qt::Checked; }
    // Three paths start here. With select-all ticked for family 13 the devices are added at once,
    // two rows ticked by hand open one CChangeDeviceNetWidget for both, and a single row opens
    // DeviceInfoPage. A modal dialog runs inside this click, so the ModalStep that answers it must
    // be set up before.
    void PressAdd() { ChildNamed<QAbstractButton>(m_page.get(), "m_btnadd_all")->click(); }
    // Rows move when the table is refilled, so tests look a device up again by the id kept in
    // column 0. A result of -1 means it is not listed, which deleteLogs uses as proof of the
    // deletion.
    int ManagedRowOf(int deviceId) {
        for (int row = 0; row < Managed()->rowCount(); ++row)
            if (Managed()->item(row, 0)->data(CDeviceAddPage::kIdRole).toInt() == deviceId)
                return row;
        return -1;
    }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        DeviceOperations::Install(&m_operations);
    }
    // Runs before each test and data row, which undoes the answer 0 that deleteCancelledOrMissing
    // sets.
    void init() { TipsDlg::SetTestAnswer(1); }
    void cleanupTestCase() {
        m_page.reset();
        m_fixture.reset();
        // Withdraws the pointer to m_operations while that member still exists. The page is
        // already gone by then and can no longer call it.
        DeviceOperations::Install(nullptr);
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void allMakersAddWithoutDialog() {
        Install();
        // The group selected in the page becomes the target of this path, hence the OrgID 4
        // expected for each added device below.
        m_page->slot_selOrg(4); // South
        ChildNamed<QCheckBox>(m_page.get(), "m_ckAll")->click();
        QCOMPARE(m_page->CurrentFamily(), 13);
        m_operations.refusedAddresses = {QStringLiteral("10.5.0.3")};
        // No dialog is expected. Should one open, it is rejected and Seen() reports it, so the
        // test fails instead of waiting for input.
        ModalStep<QDialog> none([](QDialog* dialog) { dialog->reject(); });
        PressAdd();
        QCoreApplication::processEvents();
        QVERIFY(!none.Seen());
        // In table order: maker 0's answers first.
        QCOMPARE(Addresses(m_operations.added), (QStringList{"10.5.0.3", "10.5.0.4", "10.5.0.1", "10.5.0.2"}));
        // Without a dialog each device keeps the login from its own search answer, unlike the path
        // for several rows, where one login serves them all.
        for (const DEVICE_INFO& device : qAsConst(m_operations.added)) {
            QCOMPARE(device.OrgID, 4);
            QCOMPARE(QByteArray(device.UserName), "user-" + QByteArray(device.Adress));
            QCOMPARE(QByteArray(device.PassWord), "pw-" + QByteArray(device.Adress));
        }
        // An empty name becomes the address.
        QCOMPARE(QByteArray(m_operations.added[3].DevName), QByteArray("10.5.0.2"));
        // The refused row is neither logged nor marked.
        QCOMPARE(TakeOperationLogTexts(), (QStringList{AddLog("10.5.0.4"), AddLog("10.5.0.1"), AddLog("10.5.0.2")}));
        QVERIFY(Marked(QStringLiteral("10.5.0.1")) && Marked(QStringLiteral("10.5.0.2")) &&
                Marked(QStringLiteral("10.5.0.4")));
        QVERIFY(!Marked(QStringLiteral("10.5.0.3")));
        QVERIFY(Ticked(QStringLiteral("10.5.0.3")));
        // One tip closes the whole run, not one for each device, and it comes although one of the
        // four was refused.
        QCOMPARE(m_operations.tips, QStringList{LanguageText("Tip.The selected devices have been added successfully")});
        // The managed table shows the group's new devices.
        QStringList managed;
        for (int row = 0; row < Managed()->rowCount(); ++row)
            managed << Managed()->item(row, 3)->text();
        QVERIFY2(managed.contains(QStringLiteral("10.5.0.1")) && managed.contains(QStringLiteral("10.5.0.4")),
                 qPrintable(managed.join(QLatin1Char(' '))));
    }

    void severalRowsAskOnce_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    // Two rows ticked by hand lead to one dialog whose group and login apply to both. Cancelling
    // must leave no trace: nothing added, logged or told, and the ticks still there for another
    // try.
    void severalRowsAskOnce() {
        QFETCH(bool, accept);
        Install();
        Tick(QStringLiteral("10.5.0.1"));
        Tick(QStringLiteral("10.5.0.2"));
        ModalStep<CChangeDeviceNetWidget> step([accept](CChangeDeviceNetWidget* dialog) {
            auto* groups = ChildNamed<QComboBox>(dialog, "comboBox_group");
            // The group is picked by its text, since its place in the list is not fixed here.
            // North is group 1, the OrgID checked after the add.
            groups->setCurrentIndex(groups->findText(QStringLiteral("North")));
            // The proposal is the first ticked device's login.
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_edUserName")->text(), QStringLiteral("user-10.5.0.1"));
            ChildNamed<QLineEdit>(dialog, "m_edUserName")->setText(QStringLiteral("operator"));
            ChildNamed<QAbstractButton>(dialog, accept ? "m_btnOk" : "m_btnCancel")->click();
        });
        PressAdd();
        QVERIFY(step.Seen());
        if (!accept) {
            QVERIFY(m_operations.added.isEmpty());
            QVERIFY(TakeOperationLogTexts().isEmpty());
            QVERIFY(Ticked(QStringLiteral("10.5.0.1")) && Ticked(QStringLiteral("10.5.0.2")));
            QVERIFY(m_operations.tips.isEmpty());
            return;
        }
        QCOMPARE(Addresses(m_operations.added), (QStringList{"10.5.0.1", "10.5.0.2"}));
        for (const DEVICE_INFO& device : qAsConst(m_operations.added)) {
            QCOMPARE(device.OrgID, 1);
            QCOMPARE(QByteArray(device.UserName), QByteArray("operator"));
            // Left empty, the password is the proposal, for every device.
            QCOMPARE(QByteArray(device.PassWord), QByteArray("pw-10.5.0.1"));
        }
        // A device without a name keeps it empty on this path.
        QCOMPARE(QByteArray(m_operations.added[1].DevName), QByteArray());
        QCOMPARE(TakeOperationLogTexts(), (QStringList{AddLog("10.5.0.1"), AddLog("10.5.0.2")}));
        QVERIFY(Marked(QStringLiteral("10.5.0.1")) && Marked(QStringLiteral("10.5.0.2")));
        QCOMPARE(m_operations.tips.size(), 1);
    }

    // The same row is taken through the dialog twice, first cancelled and then saved. The tick
    // survives the cancel, so the second press needs no new tick.
    void oneRowGoesThroughTheInfoDialog() {
        Install();
        Tick(QStringLiteral("10.5.0.2"));
        ModalStep<DeviceInfoPage> cancel([](DeviceInfoPage* dialog) {
            QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeFound));
            // The address stands for the missing name.
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_devName")->text(), QStringLiteral("10.5.0.2"));
            ChildNamed<QAbstractButton>(dialog, "m_btnCancel")->click();
        });
        PressAdd();
        QVERIFY(cancel.Seen());
        QVERIFY(m_operations.added.isEmpty());
        QVERIFY(Ticked(QStringLiteral("10.5.0.2")));
        QVERIFY(TakeOperationLogTexts().isEmpty());

        ModalStep<DeviceInfoPage> save(
            [](DeviceInfoPage* dialog) { ChildNamed<QAbstractButton>(dialog, "m_btnSave")->click(); });
        PressAdd();
        QVERIFY(save.Seen());
        QCOMPARE(Addresses(m_operations.added), QStringList{"10.5.0.2"});
        QVERIFY(Marked(QStringLiteral("10.5.0.2")));
        // The dialog's own entry is the only one.
        const QStringList logged = TakeOperationLogTexts();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains(QLatin1String("10.5.0.2")), qPrintable(logged[0]));
        QCOMPARE(m_operations.tips, QStringList{LanguageText("Tip.The selected devices have been added successfully")});
    }

    // One run adds at most 499 devices: of 500 ticked rows the last is left out, without a log
    // entry or a mark.
    void fiveHundredthRowIsNotAdded() {
        Install();
        DataCenter* store = DataCenter::GetInstance();
        store->ClearSearchResults();
        for (int i = 0; i < 500; ++i) {
            const QByteArray address = QStringLiteral("10.7.%1.%2").arg(i / 200).arg(i % 200 + 1).toLatin1();
            store->AddSearchResult(Answer("", address.constData(), 8000, 4));
        }
        m_page->SwitchPage(0);
        QCOMPARE(Found()->rowCount(), 500);
        ChildNamed<QCheckBox>(m_page.get(), "m_ckAll")->click();
        PressAdd();
        QCOMPARE(m_operations.added.size(), 499);
        QCOMPARE(TakeOperationLogTexts().size(), 499);
        // The address is read from the table because the limit counts rows as shown. Row 499 is
        // the first left out, and row 498, checked below, is the last one added.
        const QString last = Found()->item(499, 3)->text();
        QVERIFY(!Addresses(m_operations.added).contains(last));
        QVERIFY(!Marked(last));
        QVERIFY(Marked(Found()->item(498, 3)->text()));
    }

    void newDevice() {
        Install();
        ModalStep<DeviceInfoPage> cancel([](DeviceInfoPage* dialog) {
            QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeNew));
            dialog->onCancelClicked();
        });
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnAdd")->click();
        QVERIFY(cancel.Seen());
        QVERIFY(m_operations.tips.isEmpty());
        // Counted after the cancelled dialog, so the one extra row can come from the saved device
        // alone.
        const int rows = Managed()->rowCount();
        ModalStep<DeviceInfoPage> save([](DeviceInfoPage* dialog) {
            ChildNamed<QLineEdit>(dialog, "m_devName")->setText(QStringLiteral("Typed"));
            ChildNamed<QLineEdit>(dialog, "m_devIp")->setText(QStringLiteral("10.8.0.1"));
            dialog->onOkClicked();
        });
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnAdd")->click();
        QVERIFY(save.Seen());
        QCOMPARE(Managed()->rowCount(), rows + 1);
        QCOMPARE(m_operations.tips, QStringList{LanguageText("Tip.The selected devices have been added successfully")});
    }

    void editDevice() {
        Install();
        // No selection: the prompt.
        Managed()->setCurrentCell(-1, -1);
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnEdit")->click();
        QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question("Tip.Please select a device!")});
        const int row = ManagedRowOf(6);
        Managed()->setCurrentCell(row, 0);
        ModalStep<DeviceInfoPage> edit([](DeviceInfoPage* dialog) {
            QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeEdit));
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_devName")->text(), QStringLiteral("Cam 1"));
            ChildNamed<QLineEdit>(dialog, "m_devName")->setText(QStringLiteral("Cam One"));
            dialog->onOkClicked();
        });
        // Double-clicking is the second way into editing besides the button. The signal is emitted
        // directly, with a cell of column 1, while the id is kept in column 0 of that row.
        emit Managed()->itemDoubleClicked(Managed()->item(row, 1));
        QVERIFY(edit.Seen());
        QCOMPARE(m_operations.updated.size(), 1);
        // The row is looked up again by id, since the table may have been refilled after saving.
        QCOMPARE(Managed()->item(ManagedRowOf(6), 0)->text(), QStringLiteral("Cam One"));
    }

    void deleteLogs_data() {
        QTest::addColumn<int>("bIp");
        QTest::addColumn<QString>("text");
        // The value of bIp picks the label and the field of the log text: 0 and 1 give the address
        // as Ip, 2 gives the MAC field as Serial, and 3 and 4 give the address as CloudID.
        QTest::newRow("address") << 0 << LanguageText("Tip.Del device,Ip:") + QStringLiteral("host.example");
        QTest::newRow("host name") << 1 << LanguageText("Tip.Del device,Ip:") + QStringLiteral("host.example");
        QTest::newRow("serial") << 2 << LanguageText("Tip.Del device,Serial:") + QStringLiteral("SERIAL-9");
        QTest::newRow("cloud id") << 3 << LanguageText("Tip.Del device,CloudID:") + QStringLiteral("host.example");
        QTest::newRow("mode 4") << 4 << LanguageText("Tip.Del device,CloudID:") + QStringLiteral("host.example");
    }
    void deleteLogs() {
        QFETCH(int, bIp);
        QFETCH(QString, text);
        Install();
        DataCenter* store = DataCenter::GetInstance();
        DEVICE_INFO* stored = store->GetDevice(6);
        // A copy is made before the record goes back through ReleaseDevice. It can then be changed
        // freely and is used again for the expected question.
        DEVICE_INFO device(*stored);
        DataCenter::ReleaseDevice(stored);
        device.bIp = bIp;
        // Address and MAC get clearly different texts, so the log entry shows which of the two
        // fields was used.
        std::strcpy(device.Adress, "host.example");
        std::strcpy(device.MAC, "SERIAL-9");
        QCOMPARE(store->ModifyDevice(6, &device), 0);
        // The store was changed behind the page, so the table is filled again before the row is
        // looked up.
        m_page->FillManagedTable();
        const int row = ManagedRowOf(6);
        QVERIFY(row >= 0);
        Managed()->setCurrentCell(row, 0);
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnDel")->click();
        // The question names the device.
        QCOMPARE(m_prompts->Take(),
                 QStringList{LanguageText("System.Prompt") + QStringLiteral(": ") +
                             LanguageText("Tip.Delete the device %1?").arg(DeviceTitleName(device))});
        QCOMPARE(TakeOperationLogTexts(), QStringList{text});
        QCOMPARE(m_operations.deleted.size(), 1);
        QCOMPARE(m_operations.deleted[0].ID, 6);
        QCOMPARE(ManagedRowOf(6), -1);
        // The selection stays at the same row number, which after the refill belongs to the device
        // that moved up into the gap.
        QCOMPARE(Managed()->currentRow(), row);
    }

    void deleteCancelledOrMissing() {
        Install();
        const int rows = Managed()->rowCount();
        const int row = ManagedRowOf(6);
        Managed()->setCurrentCell(row, 0);
        // This text exists in the table alone. Reading Cam 1 again afterwards proves that the
        // table was refilled from the store.
        Managed()->item(row, 0)->setText(QStringLiteral("stale"));
        TipsDlg::SetTestAnswer(0);
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnDel")->click();
        QVERIFY(m_operations.deleted.isEmpty());
        QVERIFY(TakeOperationLogTexts().isEmpty());
        // Refilled all the same, the row selected again.
        QCOMPARE(Managed()->rowCount(), rows);
        QCOMPARE(Managed()->item(row, 0)->text(), QStringLiteral("Cam 1"));
        QCOMPARE(Managed()->currentRow(), row);

        // A device gone from the store meanwhile: nothing deleted, the table refilled.
        TipsDlg::SetTestAnswer(1);
        // Deleted directly in the store while the row is still selected in the page. The button
        // then finds no device for the id, so the operations must see no delete, and the refill
        // drops the row.
        DataCenter::GetInstance()->DeleteDevice(6);
        Managed()->setCurrentCell(row, 0);
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnDel")->click();
        QVERIFY(m_operations.deleted.isEmpty());
        QCOMPARE(Managed()->rowCount(), rows - 1);
        // Without a selected row nothing is asked.
        m_prompts->Take();
        Managed()->setCurrentCell(-1, -1);
        ChildNamed<QAbstractButton>(m_page.get(), "m_btnDel")->click();
        QVERIFY(m_prompts->Take().isEmpty());
    }
};

QTEST_MAIN(DeviceEditTest)
#include "DeviceEditTest.moc"
