// The e-maps end to end, on the client against the simulator under a real X server: the operator
// adds a picture in the editor, places the DVR's video channel 1 and alarm input 3 on it and saves;
// an alarm of input 3 whose linkage shows the e-map pops up the viewer with that hot spot blinking,
// its end stops it, and the DVR's lost connection stops every hot spot of the DVR.
//
// The editor is made as the business page makes it, with the main window as the link to its viewer
// (OpenEditor); the channels are dragged from its device tree onto the map with the mouse, through
// the X server.
#include "AlarmLinkFixture.h"
#include "ClientE2EFixture.h"

#include "CAlarmLinkagePage.h"
#include "CBusManagePage.h"
#include "CEMapDlg.h"
#include "CEMapEditPage.h"
#include "CEditMapSources.h"
#include "CInitLanguage.h"
#include "CListWidgetWithDrag.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CMyFilterTreeView.h"
#include "CMyToolBox.h"
#include "CPlayBackDlg.h"
#include "CToolBoxItem.h"
#include "EMapDocument.h"
#include "EMapXml.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The row of the tree whose record is the device's channel of a kind (1 video, 0 alarm input).
QModelIndex FindChannelRow(const QAbstractItemModel* model, const QModelIndex& parent, int device, int channel,
                           int video) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const Tree_Item_Node* node = TreeNodeFromData(index.data(kTreeNodeRole));
        if (node && node->kind == Tree_Item_Node::Channel && node->id == device && node->channel == channel &&
            node->channelFlag == video)
            return index;
        const QModelIndex below = FindChannelRow(model, index, device, channel, video);
        if (below.isValid())
            return below;
    }
    return {};
}

// The operator's hand through the X server: the xdotool commands given, run to their end while the
// event loop (and any prompt's own loop) goes on.
bool Hand(const QStringList& commands) {
    QProcess hand;
    hand.start(QStringLiteral(VELMO_XDOTOOL), commands);
    if (!hand.waitForStarted(5000))
        return false;
    if (!QTest::qWaitFor([&] { return hand.state() == QProcess::NotRunning; }, 20000))
        return false;
    return hand.exitStatus() == QProcess::NormalExit && hand.exitCode() == 0;
}

QStringList ClickAt(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1")};
}

// The title of a tool-box entry.
CToolBoxItem* EntryTitle(CMyToolBox* box, const char* key) {
    const QString title = LanguageText(key);
    for (CToolBoxItem* item : box->findChildren<CToolBoxItem*>())
        if (item->Title() == title)
            return item;
    return nullptr;
}
} // namespace

class EMapClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<CEMapEditPage> m_editor;
    QTemporaryDir m_outside;

    // The editor as the business page's e-map entry makes it.
    CEMapEditPage* OpenEditor() {
        m_editor = std::make_unique<CEMapEditPage>();
        m_editor->setGeometry(60, 60, 1000, 700);
        m_editor->show();
        m_editor->raise();
        m_editor->activateWindow();
        return m_editor.get();
    }
    CEMapDlg* Viewer() const { return m_client.window->EMapDlg(); }
    CMapLabelItem* ViewerSpot(qint64 key) const {
        CMapScene* map = Viewer()->MapView()->CurrentMap();
        return map ? static_cast<CMapLabelItem*>(map->Items().value(key)) : nullptr;
    }
    // Drags the DVR's channel row from the device tree to a point of the map view with the mouse.
    void DropChannel(CEMapEditPage* editor, int channel, int video, const QPoint& at) {
        CMyFilterTreeView* tree = editor->DeviceTree();
        tree->expandAll();
        const QModelIndex row = FindChannelRow(tree->model(), {}, ClientE2EFixture::kDvr, channel, video);
        QVERIFY2(row.isValid(), "the DVR's channel is listed");
        tree->scrollTo(row);
        QTest::qWait(100);
        const QPoint from = tree->viewport()->mapToGlobal(tree->visualRect(row).center());
        const QPoint to = editor->MapView()->viewport()->mapToGlobal(at);
        const QPoint half = (from + to) / 2;
        // The operator's hand runs while the event loop (and the drag's own loop) goes on.
        QProcess hand;
        hand.start(QStringLiteral(VELMO_XDOTOOL),
                   {QStringLiteral("mousemove"), QString::number(from.x()),   QString::number(from.y()),
                    QStringLiteral("mousedown"), QStringLiteral("1"),         QStringLiteral("sleep"),
                    QStringLiteral("0.3"),       QStringLiteral("mousemove"), QString::number(from.x() + 20),
                    QString::number(from.y()),   QStringLiteral("sleep"),     QStringLiteral("0.3"),
                    QStringLiteral("mousemove"), QString::number(half.x()),   QString::number(half.y()),
                    QStringLiteral("sleep"),     QStringLiteral("0.3"),       QStringLiteral("mousemove"),
                    QString::number(to.x()),     QString::number(to.y()),     QStringLiteral("sleep"),
                    QStringLiteral("0.5"),       QStringLiteral("mouseup"),   QStringLiteral("1")});
        QVERIFY(hand.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return hand.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(hand.exitCode(), 0);
        QTest::qWait(200);
    }

    // The map document as it was before a test saved into it, put back after it for the next test.
    QString m_documentPath;
    QByteArray m_documentBefore;
    bool m_documentExisted = false;
    void KeepMapDocument(const QString& path) {
        m_documentPath = path;
        QFile file(path);
        m_documentExisted = file.open(QIODevice::ReadOnly);
        m_documentBefore = m_documentExisted ? file.readAll() : QByteArray();
    }
    void RestoreMapDocument() {
        if (m_documentPath.isEmpty())
            return;
        if (!m_documentExisted) {
            QFile::remove(m_documentPath);
            return;
        }
        QFile file(m_documentPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(m_documentBefore), qint64(m_documentBefore.size()));
    }

    // The TipsDlg prompt answered by the hand once it is up ("ok", "cancel" or "enter"); counts them.
    struct PromptHand {
        int count = 0;
        bool answered = false;
        QTimer watch;
        explicit PromptHand(const QString& answer) {
            watch.setInterval(100);
            QObject::connect(&watch, &QTimer::timeout, [this, answer] {
                auto* tip = qobject_cast<TipsDlg*>(QApplication::activeModalWidget());
                if (!tip || !tip->isVisible() || answered)
                    return;
                answered = true;
                ++count;
                QStringList hand;
                if (answer == QLatin1String("enter"))
                    hand = QStringList{QStringLiteral("key"), QStringLiteral("Return")};
                else
                    hand = ClickAt(tip->findChild<QToolButton*>(
                        answer == QLatin1String("ok") ? QStringLiteral("m_OKBtn") : QStringLiteral("m_CancelBtn")));
                QTest::qWait(200);
                Hand(hand);
            });
            watch.start();
        }
    };

    // The business tab's e-map editor, opened with the mouse by a user with every right, with a
    // picture added through the picture dialog and not saved; the map document is kept for
    // RestoreMapDocument. Null when a step failed.
    int m_picturesBefore = 0;
    CBusManagePage* OpenChangedEditor(const QString& tag) {
        DataCenter::GetInstance()->GetUserCard()->UserPower = -1;
        CMainWidget* window = m_client.window.get();
        window->raise();
        window->activateWindow();
        auto* tab = window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"));
        if (!tab || !Hand(ClickAt(tab)))
            return nullptr;
        CBusManagePage* page = window->BusinessPage();
        if (!page || !QTest::qWaitFor([page] { return page->isVisible(); }, 20000))
            return nullptr;
        CToolBoxItem* emapTitle = EntryTitle(page->ToolBox(), "busm.EMap");
        if (!emapTitle || !EntryTitle(page->ToolBox(), "busm.AlarmLink") || !Hand(ClickAt(emapTitle)))
            return nullptr;
        if (!QTest::qWaitFor([page] { return page->ToolBox()->CurrentIndex() == page->EntryOf(CBusManagePage::EMap); }))
            return nullptr;
        auto* editor = qobject_cast<CEMapEditPage*>(page->FunctionPage(CBusManagePage::EMap));
        if (!editor || !QTest::qWaitFor([editor] { return editor->isVisible(); }))
            return nullptr;
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("backBtn")), Qt::LeftButton);
        m_picturesBefore = editor->PictureList()->count();
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString chosen = m_outside.filePath(QStringLiteral("yard-%1.png").arg(tag));
        if (!picture.save(chosen, "PNG"))
            return nullptr;
        QTimer::singleShot(200, this, [chosen, tag] {
            auto* dialog = qobject_cast<CEditMapSources*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->FilePathEdit()->setText(chosen);
            dialog->NameEdit()->setText(QStringLiteral("Yard ") + tag);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        });
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("newMapSource")), Qt::LeftButton);
        if (editor->PictureList()->count() != m_picturesBefore + 1 || !editor->IsChanged())
            return nullptr;
        KeepMapDocument(editor->Document()->Path());
        return page;
    }

private slots:
    // A test that stopped half way leaves the map document as the next one expects it.
    void cleanup() {
        RestoreMapDocument();
        m_documentPath.clear();
    }
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [] {
                                            DataCenter::GetInstance()->EditSystemSettings(
                                                [&](SystemSettings& settings) {
                                                    settings.Alarm.AcceptAll = true;
                                                    settings.Alarm.PopEmap = true;
                                                });
                                            // Input 3 (index 2) and motion on channel 1 show the e-map.
                                            QVERIFY(WriteAlarmLinkFixture({{ClientE2EFixture::kDvr, 2, 1, 0, 1, 1},
                                                                           {ClientE2EFixture::kDvr, 0, 0, 1, 1, 1}}));
                                        }),
                 qPrintable(error));
    }

    // The e-map editor of the business tab with a picture added and not saved; the operator then opens
    // the alarm linkage entry with a mouse press on its title and answers the "save now?" prompt. The
    // entry chosen opens whatever the answer, and the answer is kept.
    void leavingTheEditorOpensTheChosenEntry_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK clicked") << QStringLiteral("ok");
        QTest::newRow("Cancel clicked") << QStringLiteral("cancel");
        QTest::newRow("Enter on OK") << QStringLiteral("enter");
    }
    void leavingTheEditorOpensTheChosenEntry() {
        QFETCH(QString, answer);
        CBusManagePage* page = OpenChangedEditor(answer);
        QVERIFY(page);
        auto* editor = qobject_cast<CEMapEditPage*>(page->FunctionPage(CBusManagePage::EMap));
        PromptHand prompts(answer);
        QVERIFY(Hand(ClickAt(EntryTitle(page->ToolBox(), "busm.AlarmLink"))));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.answered && !QApplication::activeModalWidget(), 20000);
        QTest::qWait(300);
        QCOMPARE(prompts.count, 1);
        QCOMPARE(page->ToolBox()->CurrentIndex(), page->EntryOf(CBusManagePage::AlarmLink));
        QVERIFY(page->AlarmLinkagePage());
        QCOMPARE(page->CurrentPage(), static_cast<QWidget*>(page->AlarmLinkagePage()));
        QVERIFY(!page->FunctionPage(CBusManagePage::StorePlan) ||
                !page->FunctionPage(CBusManagePage::StorePlan)->isVisible());
        QVERIFY(!editor->IsChanged());
        QCOMPARE(editor->PictureList()->count(),
                 answer == QLatin1String("cancel") ? m_picturesBefore : m_picturesBefore + 1);
        RestoreMapDocument();
    }

    // The business tab clicked again while the changed editor shows, or the playback window's business
    // tab taken from there: the editor stays with its changes and nothing asks; the alarm linkage
    // entry chosen next asks once and opens, whatever the answer.
    void businessTabKeepsTheOpenEntry_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("answer");
        QTest::newRow("business tab, OK") << QStringLiteral("tab") << QStringLiteral("ok");
        QTest::newRow("playback window, Cancel") << QStringLiteral("playback") << QStringLiteral("cancel");
    }
    void businessTabKeepsTheOpenEntry() {
        QFETCH(QString, way);
        QFETCH(QString, answer);
        CBusManagePage* page = OpenChangedEditor(way + answer);
        QVERIFY(page);
        auto* editor = qobject_cast<CEMapEditPage*>(page->FunctionPage(CBusManagePage::EMap));
        CMainWidget* window = m_client.window.get();
        PromptHand prompts(answer);
        if (way == QLatin1String("playback")) {
            QVERIFY(Hand(ClickAt(window->findChild<QToolButton*>(QStringLiteral("tabpage_PlayBack")))));
            CPlayBackDlg* playback = window->PlayBackDlg();
            QTRY_VERIFY_WITH_TIMEOUT(playback->isVisible(), 20000);
            QVERIFY(QTest::qWaitForWindowExposed(playback));
            QTest::qWait(300);
            // The playback window's own business tab, clicked through its button group.
            auto* business = playback->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage"));
            QVERIFY(business);
            business->click();
            QTRY_VERIFY_WITH_TIMEOUT(!playback->isVisible(), 20000);
        } else {
            QVERIFY(Hand(ClickAt(window->findChild<QToolButton*>(QStringLiteral("tabpage_BusinessManage")))));
        }
        QTest::qWait(500);
        QCOMPARE(prompts.count, 0);
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), page->EntryOf(CBusManagePage::EMap));
        QCOMPARE(page->CurrentPage(), static_cast<QWidget*>(editor));
        QVERIFY(editor->isVisible());
        QVERIFY(editor->IsChanged());

        QVERIFY(Hand(ClickAt(EntryTitle(page->ToolBox(), "busm.AlarmLink"))));
        QTRY_VERIFY_WITH_TIMEOUT(prompts.answered && !QApplication::activeModalWidget(), 20000);
        QTest::qWait(300);
        QCOMPARE(prompts.count, 1);
        QCOMPARE(page->ToolBox()->CurrentIndex(), page->EntryOf(CBusManagePage::AlarmLink));
        QCOMPARE(page->CurrentPage(), static_cast<QWidget*>(page->AlarmLinkagePage()));
        QVERIFY(!editor->IsChanged());
        QCOMPARE(editor->PictureList()->count(),
                 answer == QLatin1String("cancel") ? m_picturesBefore : m_picturesBefore + 1);
        RestoreMapDocument();
    }

    void placedHotSpotsBlinkWithTheirAlarms() {
        const int kDvr = ClientE2EFixture::kDvr;
        CEMapEditPage* editor = OpenEditor();
        QVERIFY(QTest::qWaitForWindowExposed(editor));

        // A picture of the ground floor, added through the picture dialog.
        QImage floor(900, 700, QImage::Format_RGB32);
        floor.fill(Qt::darkCyan);
        const QString chosen = m_outside.filePath(QStringLiteral("floor.png"));
        QVERIFY(floor.save(chosen, "PNG"));
        QTimer::singleShot(200, this, [chosen] {
            auto* dialog = qobject_cast<CEditMapSources*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->FilePathEdit()->setText(chosen);
            dialog->NameEdit()->setText(QStringLiteral("Ground floor"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        });
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("newMapSource")), Qt::LeftButton);
        QCOMPARE(editor->PictureList()->count(), 1);
        // Opened as the map with Enter on its entry.
        editor->PictureList()->setCurrentItem(editor->PictureList()->item(0));
        editor->PictureList()->setFocus();
        QTest::keyClick(editor->PictureList(), Qt::Key_Return);
        QTRY_VERIFY(editor->MapView()->CurrentMap());
        QCOMPARE(editor->MapNameEdit()->text(), QStringLiteral("Ground floor"));

        // The DVR's video channel 1 and alarm input 3 placed on it.
        const QPoint middle = editor->MapView()->viewport()->rect().center();
        DropChannel(editor, 0, 1, middle - QPoint(80, 0));
        DropChannel(editor, 2, 0, middle + QPoint(80, 0));
        QCOMPARE(editor->MapView()->CurrentMap()->Items().size(), 2);
        QVERIFY(editor->IsChanged());
        QTest::mouseClick(editor->findChild<QToolButton*>(QStringLiteral("saveBtn")), Qt::LeftButton);
        QVERIFY(!editor->IsChanged());

        // The viewer took the save: its tree lists the map with both hot spots.
        QTreeWidget* tree = Viewer()->StructureTree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Ground floor"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        QVERIFY(Viewer()->isHidden());

        // The alarm of input 3 pops up the viewer with that hot spot blinking.
        const qint64 inputKey = EMapItemKey(kDvr, 0, 2);
        const qint64 videoKey = EMapItemKey(kDvr, 1, 0);
        QVERIFY(m_client.m_sim.alarm("dvr", 2, true));
        QTRY_VERIFY_WITH_TIMEOUT(Viewer()->isVisible(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(ViewerSpot(inputKey) && ViewerSpot(inputKey)->IsBlinking(), 15000);
        QVERIFY(!ViewerSpot(videoKey)->IsBlinking());
        // Its end stops it.
        QVERIFY(m_client.m_sim.alarm("dvr", 2, false));
        QTRY_VERIFY_WITH_TIMEOUT(!ViewerSpot(inputKey)->IsBlinking(), 15000);

        // Both alarms again, then the DVR's connection drops: every hot spot of the DVR stops.
        QVERIFY(m_client.m_sim.alarm("dvr", 2, true));
        QVERIFY(m_client.m_sim.motion("dvr", 0, true));
        QTRY_VERIFY_WITH_TIMEOUT(ViewerSpot(inputKey)->IsBlinking() && ViewerSpot(videoKey)->IsBlinking(), 15000);
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        QTRY_VERIFY_WITH_TIMEOUT(!ViewerSpot(inputKey)->IsBlinking() && !ViewerSpot(videoKey)->IsBlinking(), 30000);
    }

    void cleanupTestCase() { m_editor.reset(); }
};

QTEST_MAIN(EMapClientE2E)
#include "EMapClientE2E.moc"
