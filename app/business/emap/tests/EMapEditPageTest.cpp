// The e-map editor page: adding, opening and removing pictures, following links with Control,
// stale links, saving, Recover, the change prompt, the picture menu and the layout.

#include "CEMapDlg.h"
#include "CEMapEditPage.h"
#include "CEditMapSources.h"
#include "CInitLanguage.h"
#include "CListWidgetWithDrag.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CMyFilterTreeView.h"
#include "CMyListWidgetItem.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "EMapDocument.h"
#include "EMapFixture.h"
#include "EMapXml.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"
#include "ToolTipText.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <tinyxml.h>

namespace {
// Hall (10001, 1000 x 800) links to Yard (10002, 600 x 400) and to the removed picture 10009;
// Roof (10003) has no name.
const char kDocument[] = "<EMAPDATA><GlobalID id=\"10009\"/><IMGINFO>"
                         "<IMG id=\"10001\" name=\"Hall\" image=\"hall.png\" desc=\"ground floor\" parentid=\"0\"/>"
                         "<IMG id=\"10002\" name=\"Yard\" image=\"yard.png\" desc=\"\" parentid=\"0\"/>"
                         "<IMG id=\"10003\" name=\"\" image=\"roof.png\" desc=\"\" parentid=\"0\"/>"
                         "</IMGINFO><MAPINFO>"
                         "<SCENE id=\"10001\">"
                         "<IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"100\"/>"
                         "<IIMG id=\"10002\" posx=\"400\" posy=\"300\" name=\"Yard\"/>"
                         "<IIMG id=\"10009\" posx=\"600\" posy=\"300\" name=\"Cellar\"/>"
                         "</SCENE>"
                         "</MAPINFO></EMAPDATA>";

// A short write counts as failure, so a test does not go on with half a document.
bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Builds a line in the form EMapPrompts::Lines() gives it, the prompt title, a colon and the text,
// both in the current language.
QString Asked(const char* key) {
    return LanguageText("System.Prompt") + QStringLiteral(": ") + LanguageText(key);
}
// Counts direct children with that tag only; a null parent counts as 0.
int CountChildren(const TiXmlElement* parent, const char* tag) {
    int n = 0;
    for (const TiXmlElement* e = parent ? parent->FirstChildElement(tag) : nullptr; e; e = e->NextSiblingElement(tag))
        ++n;
    return n;
}
// The operation-log texts posted so far.
QStringList TakeOperationLog() {
    QStringList texts;
    CommandMessage message{};
    // A result of 0 means that an event was delivered. The loop empties the queue and drops
    // whatever does not match, so a second call returns only texts posted after the first.
    while (RuntimeState::GetInstance()->TakeFirstEvent(&message) == 0)
        if (message.code == 5 && message.param2 == 10)
            texts << QString::fromUtf8(message.text);
    return texts;
}
} // namespace

// Before each test init() builds the fixture and a window with the viewer; the test then writes
// its files and calls OpenPage(). That order matters: the page reads map.info when it is built, so
// files written later would go unnoticed until a Recover. Most checks look at three places that
// must agree: the page's widgets, its document in memory and the file on disk, which a test reads
// through a second EMapDocument.
class EMapEditPageTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<EMapFixture> m_files;
    std::unique_ptr<QWidget> m_window; // stands for the main window, holding the viewer
    // Owned by m_window as its Qt child, so it must not be deleted here and is dangling once the
    // window is gone.
    CEMapDlg* m_viewer = nullptr;
    std::unique_ptr<CEMapEditPage> m_page;
    // Holds the files the operator chooses in the dialog. It lies apart from the maps folder, so a
    // picture found there afterwards must have been copied by the page.
    QTemporaryDir m_outside;

    CMapView* View() const { return m_page->MapView(); }
    // 0 stands for no map shown; picture ids begin at 10001, so the two cannot be confused.
    int ShownMap() const { return View()->CurrentMap() ? View()->CurrentMap()->MapId() : 0; }
    QString MapInfo() const { return m_files->MapsPath(QStringLiteral("map.info")); }

    void OpenPage() {
        m_page = std::make_unique<CEMapEditPage>();
        m_page->resize(1000, 760);
        m_page->show();
        // Clicks, focus and widget positions are only dependable once the window is exposed. A
        // failure here ends this helper alone, not the calling test.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    // Call it before OpenPage(). The pictures are drawn large enough to hold the hot spots of
    // kDocument, the farthest of which is at 600, 300 in the 1000 x 800 Hall.
    void WriteFixture() {
        QVERIFY(m_files->DrawPicture(QStringLiteral("hall.png"), 1000, 800));
        QVERIFY(m_files->DrawPicture(QStringLiteral("yard.png"), 600, 400, Qt::darkGreen));
        QVERIFY(m_files->DrawPicture(QStringLiteral("roof.png"), 500, 400, Qt::gray));
        QVERIFY(WriteFile(MapInfo(), kDocument));
    }
    // Gives the first entry with that text, or null. An empty name finds the unnamed Roof picture.
    // The cast relies on the list holding only CMyListWidgetItem entries.
    CMyListWidgetItem* ListEntry(const QString& name) const {
        CListWidgetWithDrag* list = m_page->PictureList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                return static_cast<CMyListWidgetItem*>(list->item(i));
        return nullptr;
    }
    // Activates a picture entry as the operator does, with Enter on the list.
    void Activate(const QString& name) {
        CMyListWidgetItem* entry = ListEntry(name);
        QVERIFY2(entry, qPrintable(name));
        m_page->PictureList()->setCurrentItem(entry);
        m_page->PictureList()->setFocus();
        QTest::keyClick(m_page->PictureList(), Qt::Key_Return);
    }
    // Adds a picture through the dialog: a file of that content chosen, named and described.
    bool AddPicture(const QString& file, const QByteArray& data, const QString& name, const QString& desc) {
        const QString path = m_outside.filePath(file);
        if (!WriteFile(path, data))
            return false;
        bool filled = false;
        // Has to be set up before the click, because the click returns only when the modal dialog
        // has closed. The timer fires in the dialog's own event loop and operates it from there.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CEditMapSources*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->FilePathEdit()->setText(path);
            dialog->NameEdit()->setText(name);
            dialog->DescriptionEdit()->setPlainText(desc);
            filled = true;
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
            // A refused file leaves the dialog open: the operator cancels it.
            if (dialog->isVisible())
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        });
        QTest::mouseClick(m_page->findChild<QToolButton*>(QStringLiteral("newMapSource")), Qt::LeftButton);
        return filled;
    }
    static QByteArray Png(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before it is encoded.
        image.fill(Qt::darkBlue);
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }
    // Gives null for a map that has not been opened yet as well as for an unknown key, since only
    // opened maps are in Maps().
    CMapLabelItem* Spot(int map, qint64 key) const {
        CMapScene* scene = View()->Maps().value(map);
        return scene ? static_cast<CMapLabelItem*>(scene->Items().value(key)) : nullptr;
    }
    void ClickSpot(CMapLabelItem* spot, Qt::KeyboardModifiers modifiers) {
        // Scroll first, convert second: centerOn moves the view, so a position worked out before
        // it would be stale, and a hot spot outside the viewport could not be clicked. The spot
        // must not be null.
        View()->centerOn(spot);
        const QPoint at = View()->mapFromScene(spot->mapToScene(spot->boundingRect().center()));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers, at);
    }
    void Click(const char* button) {
        QTest::mouseClick(m_page->findChild<QToolButton*>(QLatin1String(button)), Qt::LeftButton);
    }

private slots:
    void init() {
        m_files = std::make_unique<EMapFixture>();
        m_window = std::make_unique<QWidget>();
        m_viewer = new CEMapDlg(m_window.get());
        MainWindowLink::SetWindow(m_window.get());
        // Throws away events left by the previous test, as the queue belongs to a singleton that
        // outlives the fixture.
        TakeOperationLog();
    }
    // Tears down in the reverse order of use. The page goes first, and the link is cleared before
    // the window is deleted so that it does not point to a dead widget. The side setting is put
    // back because deviceTreeSide changes it in the shared RuntimeState.
    void cleanup() {
        m_page.reset();
        MainWindowLink::SetWindow(nullptr);
        m_window.reset();
        m_files.reset();
        RuntimeState::GetInstance()->m_leftRight = 0;
    }

    void formAndTexts() {
        OpenPage();
        QCOMPARE(m_page->findChild<QToolButton*>(QStringLiteral("saveBtn"))->text(), LanguageText("Emap.Save"));
        QCOMPARE(m_page->findChild<QToolButton*>(QStringLiteral("backBtn"))->text(), LanguageText("Emap.Recover"));
        QCOMPARE(m_page->findChild<QToolButton*>(QStringLiteral("newMapSource"))->size(), QSize(76, 20));
        QVERIFY(!m_page->MapNameEdit()->isEnabled());
        QCOMPARE(m_page->PictureList()->height(), 140);
        QCOMPARE(m_page->PictureList()->viewMode(), QListView::IconMode);
        QCOMPARE(m_page->DeviceTree()->dragDropMode(), QAbstractItemView::DragOnly);
        QVERIFY(m_page->DeviceTree()->model()->rowCount() > 0);
        // Merely opening the page must not count as a change, or leaving it would raise the save
        // prompt for nothing.
        QVERIFY(!m_page->IsChanged());
    }

    void addingPictures() {
        // Without the folder the first added picture has to create it; the last check of the test
        // finds yard.png there.
        QVERIFY(QDir(EMapDocument::MapsFolder()).removeRecursively());
        OpenPage();
        // With no file to read the counter starts at 10000, so the two pictures get 10001 and
        // 10002.
        QCOMPARE(m_page->LastPictureId(), 10000);
        QVERIFY(
            AddPicture(QStringLiteral("hall.png"), Png(300, 200), QStringLiteral("Hall"), QStringLiteral("ground <A>")));
        QVERIFY(m_page->IsChanged());
        QVERIFY(AddPicture(QStringLiteral("yard.png"), Png(200, 100), QStringLiteral("Yard"), QString()));
        QCOMPARE(m_page->LastPictureId(), 10002);
        TiXmlElement* imgInfo = m_page->Document()->ImgInfo();
        QCOMPARE(CountChildren(imgInfo, "IMG"), 2);
        const TiXmlElement* first = imgInfo->FirstChildElement("IMG");
        QCOMPARE(EMapIntAttribute(first, "id"), qint64(10001));
        QCOMPARE(EMapTextAttribute(first, "image"), QStringLiteral("hall.png"));
        QCOMPARE(EMapTextAttribute(first, "desc"), QStringLiteral("ground <A>"));
        QCOMPARE(EMapTextAttribute(first, "parentid"), QStringLiteral("0"));
        QCOMPARE(EMapIntAttribute(m_page->Document()->GlobalId(), "id"), qint64(10002));
        CListWidgetWithDrag* list = m_page->PictureList();
        QCOMPARE(list->count(), 2);
        auto* entry = static_cast<CMyListWidgetItem*>(list->item(0));
        QCOMPARE(entry->text(), QStringLiteral("Hall"));
        // The description shows as typed, "<A>" and all.
        QCOMPARE(ShownToolTip(entry->toolTip()), QStringLiteral("ground <A>"));
        QCOMPARE(entry->sizeHint(), QSize(130, 110));
        QVERIFY(!entry->icon().isNull());
        // The entry points to the very IMG element of the page's document, not to a copy, so it is
        // valid only as long as that element is.
        QCOMPARE(entry->m_element, first);
        QVERIFY(QFileInfo::exists(EMapDocument::MapsFolder() + QStringLiteral("yard.png")));
    }

    // "Add picture" with a text file named .png: refused with its cause, nothing copied into the
    // maps folder, nothing added to the map document.
    void fileThatIsNoPictureIsRefused() {
        OpenPage();
        // Set up before the dialog is opened, so that the prompt raised while the file is refused
        // is answered and recorded.
        EMapPrompts prompts;
        QVERIFY(AddPicture(QStringLiteral("notes.png"), "not a picture", QStringLiteral("Notes"), QString()));
        QCOMPARE(prompts.Lines(),
                 QStringList{Asked("Tip.The file is no picture that can be shown: nothing was added.")});
        QCOMPARE(CountChildren(m_page->Document()->ImgInfo(), "IMG"), 0);
        QCOMPARE(m_page->PictureList()->count(), 0);
        QVERIFY(!QFileInfo::exists(EMapDocument::MapsFolder() + QStringLiteral("notes.png")));
        QVERIFY(!m_page->IsChanged());
    }

    void activatingOpensTheMapOnce() {
        WriteFixture();
        OpenPage();
        QCOMPARE(m_page->PictureList()->count(), 3);
        Activate(QStringLiteral("Yard"));
        QCOMPARE(ShownMap(), 10002);
        QCOMPARE(m_page->MapNameEdit()->text(), QStringLiteral("Yard"));
        // Activating again must reuse the map. The file has one SCENE, for 10001; opening Yard
        // adds the second, and this repeat keeps it at 2. Roof then makes it 3.
        Activate(QStringLiteral("Yard"));
        QCOMPARE(CountChildren(m_page->Document()->MapInfo(), "SCENE"), 2);
        // A picture without a name.
        Activate(QString());
        QCOMPARE(ShownMap(), 10003);
        QCOMPARE(m_page->MapNameEdit()->text(), LanguageText("get map's name failed!"));
        QCOMPARE(CountChildren(m_page->Document()->MapInfo(), "SCENE"), 3);
    }

    void controlClickFollowsLinks_data() {
        QTest::addColumn<int>("how"); // 0 plain click, 1 Control held on the page, 2 Control modifier, 3 released
        QTest::addColumn<bool>("follows");
        // Rows 1 and 2 reach the same result by different ways: in the first the page has to
        // remember the key press, as the click carries no modifier; in the second only the click
        // itself carries Control.
        QTest::newRow("no Control") << 0 << false;
        QTest::newRow("Control pressed on the page") << 1 << true;
        QTest::newRow("Control with the view focused") << 2 << true;
        QTest::newRow("Control released") << 3 << false;
    }
    void controlClickFollowsLinks() {
        QFETCH(int, how);
        QFETCH(bool, follows);
        WriteFixture();
        OpenPage();
        Activate(QStringLiteral("Hall"));
        CMapLabelItem* link = Spot(10001, EMapItemKey(10002, 0, 0));
        QVERIFY(link);
        if (how == 1 || how == 3)
            QTest::keyPress(m_page.get(), Qt::Key_Control);
        if (how == 3)
            QTest::keyRelease(m_page.get(), Qt::Key_Control);
        // Focus moves to the view after the key events, so in row 1 the page must still know that
        // Control is down while another widget has the focus.
        View()->setFocus();
        ClickSpot(link, how == 2 ? Qt::ControlModifier : Qt::NoModifier);
        // Lets pending events run before the shown map is compared. In the rows that must not
        // follow, it also gives a wrong jump time to show.
        QTest::qWait(50);
        QCOMPARE(ShownMap(), follows ? 10002 : 10001);
        QCOMPARE(m_page->MapNameEdit()->text(), follows ? QStringLiteral("Yard") : QStringLiteral("Hall"));
        // A device hot spot is never followed.
        if (follows) {
            // Following the link has left Yard on show, so Hall is opened again before its device
            // hot spot is clicked. That spot has channelType="1" and channel="0", hence the key
            // (2, 1, 0).
            Activate(QStringLiteral("Hall"));
            ClickSpot(Spot(10001, EMapItemKey(2, 1, 0)), Qt::ControlModifier);
            QTest::qWait(50);
            QCOMPARE(ShownMap(), 10001);
        }
    }

    void staleLink_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK removes the link") << 1;
        QTest::newRow("Cancel keeps it") << 0;
    }
    void staleLink() {
        QFETCH(int, answer);
        WriteFixture();
        OpenPage();
        Activate(QStringLiteral("Hall"));
        // Starts from a saved page, so that the change flag checked at the end can only come from
        // the answer to the prompt.
        Click("saveBtn");
        QVERIFY(!m_page->IsChanged());
        CMapLabelItem* link = Spot(10001, EMapItemKey(10009, 0, 0));
        QVERIFY(link);
        EMapPrompts prompts(answer);
        // The link is followed on the press; the release would write the hot spot's place.
        View()->centerOn(link);
        // Worked out before the press, because with OK the hot spot no longer exists when the
        // button is released at this point.
        const QPoint at = View()->mapFromScene(link->mapToScene(link->boundingRect().center()));
        QTest::mousePress(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        // Retries because the prompt may come up only after the press has returned to the event
        // loop.
        QTRY_COMPARE(prompts.Lines(), QStringList{Asked("Tip.Map source error!")});
        QTest::qWait(20);
        const TiXmlElement* scene = View()->CurrentMap()->SceneElement();
        // Hall starts with two links, 10002 and 10009. OK removes the second from the document,
        // Cancel leaves both.
        QCOMPARE(CountChildren(scene, "IIMG"), answer == 1 ? 1 : 2);
        QCOMPARE(Spot(10001, EMapItemKey(10009, 0, 0)) != nullptr, answer != 1);
        QCOMPARE(m_page->IsChanged(), answer == 1);
        QCOMPARE(ShownMap(), 10001);
        // Pairs the press, so that no mouse button stays down for the next test.
        QTest::mouseRelease(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    }

    void saveOnAFreshInstallationMakesTheViewerReload() {
        QVERIFY(QDir(EMapDocument::MapsFolder()).removeRecursively());
        OpenPage();
        QSignalSpy saved(m_page.get(), &CEMapEditPage::sig_updateMap);
        // Nothing added yet: the save makes the maps folder itself.
        Click("saveBtn");
        QCOMPARE(saved.size(), 1);
        QVERIFY(QFileInfo::exists(MapInfo()));
        // Exactly one log entry for the save. Taking it also empties the queue.
        QCOMPARE(TakeOperationLog(), QStringList{LanguageText("Tip.Edit emap configure!")});
        // A picture opened as a map reaches the viewer with the next save.
        QVERIFY(AddPicture(QStringLiteral("hall.png"), Png(300, 200), QStringLiteral("Hall"), QString()));
        // Adding a picture only makes an IMG. Activating it creates the SCENE that makes it a map,
        // which is what the viewer lists.
        Activate(QStringLiteral("Hall"));
        QVERIFY(m_page->IsChanged());
        // The viewer follows the saved file, not the open editor, so it shows nothing until the
        // save below.
        QCOMPARE(m_viewer->StructureTree()->topLevelItemCount(), 0);
        Click("saveBtn");
        // The spy counts on from the first save, so 2 means one signal for each save.
        QCOMPARE(saved.size(), 2);
        QVERIFY(!m_page->IsChanged());
        QCOMPARE(m_viewer->StructureTree()->topLevelItemCount(), 1);
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(0)->text(0), QStringLiteral("Hall"));
        EMapDocument written(MapInfo());
        QVERIFY(written.Open());
        QCOMPARE(CountChildren(written.MapInfo(), "SCENE"), 1);
    }

    // A device deleted while the editor is open leaves the opened map and the maps not opened yet:
    // the next save writes none of its hot spots back.
    void aDeletedDeviceLeavesTheOpenEditor() {
        WriteFixture();
        QByteArray document(kDocument);
        // Gives Yard a map of its own with device 2, on another channel, and device 3. Yard is not
        // opened in this test, so it covers the maps that exist only in the document.
        document.replace("</MAPINFO>", "<SCENE id=\"10002\">"
                                       "<IDEV id=\"2\" channel=\"1\" channelType=\"0\" posx=\"10\" posy=\"10\"/>"
                                       "<IDEV id=\"3\" channel=\"0\" channelType=\"0\" posx=\"50\" posy=\"50\"/>"
                                       "</SCENE></MAPINFO>");
        QVERIFY(WriteFile(MapInfo(), document));
        OpenPage();
        Activate(QStringLiteral("Hall"));
        QCOMPARE(ShownMap(), 10001);
        const int spots = View()->CurrentMap()->Items().size();
        // The device leaves the data first and the page is told afterwards. The slot is called by
        // name, so its name and argument types must match or invokeMethod returns false.
        DataCenter::GetInstance()->DeleteDevice(2);
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), "slot_DelDevice", Q_ARG(long, 2), Q_ARG(long, 0)));
        // Only the device goes: of Hall's three hot spots the links to 10002 and 10009 remain.
        QCOMPARE(View()->CurrentMap()->Items().size(), spots - 1);
        Click("saveBtn");
        EMapDocument written(MapInfo());
        QVERIFY(written.Open());
        QStringList devices;
        for (TiXmlElement* scene = written.MapInfo()->FirstChildElement("SCENE"); scene;
             scene = scene->NextSiblingElement("SCENE"))
            for (TiXmlElement* spot = scene->FirstChildElement("IDEV"); spot; spot = spot->NextSiblingElement("IDEV"))
                devices << QStringLiteral("%1:%2").arg(scene->Attribute("id"), spot->Attribute("id"));
        // Hall's device 2 and Yard's device 2 are both gone, whatever their channel; device 3 on
        // Yard is the only one left in the file.
        QCOMPARE(devices, QStringList{"10002:3"});
    }

    void failedSaveKeepsThePageChanged() {
        WriteFixture();
        OpenPage();
        Activate(QStringLiteral("Hall"));
        // Makes an unsaved change for the failing save to preserve.
        Click("clearBtn");
        QVERIFY(m_page->IsChanged());
        // The file's place is taken by a folder: the write fails.
        QVERIFY(QFile::remove(MapInfo()));
        // The file had to be removed first, since a folder cannot be created where a file of that
        // name exists.
        QVERIFY(QDir().mkpath(MapInfo()));
        QSignalSpy saved(m_page.get(), &CEMapEditPage::sig_updateMap);
        EMapPrompts prompts;
        Click("saveBtn");
        // The prompt says which file and why.
        QCOMPARE(prompts.Lines(), QStringList{Asked("System.The settings could not be saved to %1: %2.")
                                                  .arg(QDir::toNativeSeparators(QDir::cleanPath(MapInfo())),
                                                       LanguageText("System.a folder of that name takes its place"))});
        // A failed save must leave no trace of success: no signal to reload, the change still
        // pending and no entry in the operation log.
        QCOMPARE(saved.size(), 0);
        QVERIFY(m_page->IsChanged());
        QVERIFY(TakeOperationLog().isEmpty());
    }

    void recoverRestoresTheFileAndTheShownMap() {
        WriteFixture();
        OpenPage();
        Activate(QStringLiteral("Hall"));
        Click("clearBtn");
        QCOMPARE(View()->CurrentMap()->Items().size(), 0);
        // The added picture takes id 10010. Recover must undo that as well, which is why the
        // counter is expected back at 10009 below.
        QVERIFY(AddPicture(QStringLiteral("gate.png"), Png(300, 200), QStringLiteral("Gate"), QString()));
        QCOMPARE(m_page->PictureList()->count(), 4);
        // Read before Recover to show that it only reads the file and does not write it.
        const QByteArray before = ReadFile(MapInfo());
        Click("backBtn");
        QVERIFY(!m_page->IsChanged());
        QCOMPARE(m_page->PictureList()->count(), 3);
        // Recover rebuilds the maps from the file, yet the operator stays on the map that was
        // shown, with its three hot spots back.
        QCOMPARE(ShownMap(), 10001);
        QCOMPARE(m_page->MapNameEdit()->text(), QStringLiteral("Hall"));
        QCOMPARE(View()->CurrentMap()->Items().size(), 3);
        QCOMPARE(m_page->LastPictureId(), 10009);
        QCOMPARE(ReadFile(MapInfo()), before);
    }

    void addTwoSaveRecover() {
        WriteFixture();
        OpenPage();
        QVERIFY(AddPicture(QStringLiteral("gate.png"), Png(300, 200), QStringLiteral("Gate"), QString()));
        QVERIFY(AddPicture(QStringLiteral("dock.png"), Png(300, 200), QStringLiteral("Dock"), QString()));
        Activate(QStringLiteral("Dock"));
        Click("saveBtn");
        Click("backBtn");
        QCOMPARE(m_page->PictureList()->count(), 5);
        QVERIFY(ListEntry(QStringLiteral("Gate")) && ListEntry(QStringLiteral("Dock")));
        // The counter in the file is 10009, so Gate becomes 10010 and Dock 10011. Dock must still
        // be found after Recover because it was saved first.
        QCOMPARE(ShownMap(), 10011);
        QCOMPARE(m_page->MapNameEdit()->text(), QStringLiteral("Dock"));
    }

    void changePrompt_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("mapShown");
        QTest::newRow("save") << 1 << true;
        QTest::newRow("discard with a map shown") << 0 << true;
        // Discarding has to work without a map on show too, when there is nothing to reopen;
        // ShownMap() then stays 0.
        QTest::newRow("discard with no map shown") << 0 << false;
    }
    void changePrompt() {
        QFETCH(int, answer);
        QFETCH(bool, mapShown);
        WriteFixture();
        OpenPage();
        const QByteArray before = ReadFile(MapInfo());
        if (mapShown) {
            Activate(QStringLiteral("Hall"));
            Click("clearBtn");
        }
        QVERIFY(AddPicture(QStringLiteral("gate.png"), Png(300, 200), QStringLiteral("Gate"), QString()));
        {
            // An answer of 1 accepts the save, 0 declines it. The block ends this object before a
            // second EMapPrompts is made further down.
            EMapPrompts prompts(answer);
            m_page->onShowWaringMesaage();
            QCOMPARE(prompts.Lines(), QStringList{Asked("Tip.The map setting has changed,do you want to save now?")});
        }
        QVERIFY(!m_page->IsChanged());
        QCOMPARE(ShownMap(), mapShown ? 10001 : 0);
        if (answer == 1) {
            // Saving writes the file at once and keeps the new picture, 3 + 1 = 4.
            QVERIFY(ReadFile(MapInfo()) != before);
            QCOMPARE(m_page->PictureList()->count(), 4);
        } else {
            // The declined changes are gone and a later save does not write them.
            QCOMPARE(m_page->PictureList()->count(), 3);
            QCOMPARE(CountChildren(m_page->Document()->ImgInfo(), "IMG"), 3);
            if (mapShown)
                QCOMPARE(View()->CurrentMap()->Items().size(), 3);
            // Saves after the discard: had the page only cleared its change flag, Gate would reach
            // the file here as a fourth IMG.
            Click("saveBtn");
            EMapDocument written(MapInfo());
            QVERIFY(written.Open());
            QCOMPARE(CountChildren(written.ImgInfo(), "IMG"), 3);
        }
        // Leaving again asks nothing.
        EMapPrompts again;
        m_page->onShowWaringMesaage();
        QVERIFY(again.Lines().isEmpty());
    }

    void removingAPicture() {
        WriteFixture();
        OpenPage();
        Activate(QStringLiteral("Hall"));
        const QByteArray before = ReadFile(MapInfo());
        m_page->PictureList()->setCurrentItem(ListEntry(QStringLiteral("Hall")));
        // Called directly in place of the menu; it acts on the current entry, which the line
        // before sets.
        m_page->removeMapSource();
        QVERIFY(m_page->IsChanged());
        // Hall is the shown map, so removing its picture must also close it and drop it from the
        // opened maps. A scene left behind would refer to a deleted SCENE element.
        QVERIFY(!View()->CurrentMap());
        QVERIFY(!View()->Maps().contains(10001));
        QVERIFY(!ListEntry(QStringLiteral("Hall")));
        QVERIFY(m_page->MapNameEdit()->text().isEmpty());
        QCOMPARE(CountChildren(m_page->Document()->ImgInfo(), "IMG"), 2);
        // The only SCENE in the document belonged to Hall and goes with its picture.
        QCOMPARE(CountChildren(m_page->Document()->MapInfo(), "SCENE"), 0);
        // Until a save the removal lives in memory alone, so Recover could still bring the picture
        // back. The image file stays in the maps folder as well.
        QCOMPARE(ReadFile(MapInfo()), before);
        QVERIFY(QFileInfo::exists(m_files->MapsPath(QStringLiteral("hall.png"))));
        // Leaving offers the removal for saving.
        EMapPrompts prompts(1);
        m_page->onShowWaringMesaage();
        QCOMPARE(prompts.Lines().size(), 1);
        EMapDocument written(MapInfo());
        QVERIFY(written.Open());
        QVERIFY(!written.FindPicture(10001));
    }

    void oneMenuAfterSeveralRecovers() {
        WriteFixture();
        OpenPage();
        // Recover fills the list anew. If it also connected the menu request again, the right
        // click below would open one menu for each connection.
        for (int i = 0; i < 3; ++i)
            Click("backBtn");
        int menus = 0;
        QString action;
        QTimer closer;
        // Works from a timer because a menu run with its own event loop would block the right
        // click until it is closed. Each menu found is counted, its first action noted, and then
        // closed, so that a further one could appear and be counted.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++menus;
                action = menu->actions().value(0) ? menu->actions().value(0)->text() : QString();
                menu->close();
            }
        });
        closer.start(10);
        CListWidgetWithDrag* list = m_page->PictureList();
        // visualItemRect gives viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list.
        const QPoint at = list->visualItemRect(ListEntry(QStringLiteral("Yard"))).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, at);
        // Ten timer periods, enough for surplus menus to open and be counted before the comparison
        // with 1.
        QTest::qWait(100);
        QCOMPARE(menus, 1);
        QCOMPARE(action, LanguageText("remove it"));
    }

    void deviceTreeSide_data() {
        QTest::addColumn<int>("leftRight");
        QTest::newRow("map left") << 0;
        QTest::newRow("map right") << 1;
    }
    void deviceTreeSide() {
        QFETCH(int, leftRight);
        // Has to be set before the page is built, as the page is not told of later changes here.
        // cleanup() puts it back to 0.
        RuntimeState::GetInstance()->m_leftRight = leftRight;
        OpenPage();
        auto* grid = m_page->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
        QWidget* tree = m_page->DeviceTree();
        QWidget* map = m_page->findChild<QWidget*>(QStringLiteral("widget"));
        int row = 0, treeColumn = 0, mapColumn = 0, span = 0;
        // Only the columns are of interest; row and span are dummies that the calls overwrite.
        grid->getItemPosition(grid->indexOf(tree), &row, &treeColumn, &span, &span);
        grid->getItemPosition(grid->indexOf(map), &row, &mapColumn, &span, &span);
        QCOMPARE(treeColumn, leftRight ? 0 : 1);
        QCOMPARE(mapColumn, leftRight ? 1 : 0);
        // Compares the real positions too, since a right grid column alone does not show that the
        // layout was applied. This needs the page shown, which OpenPage() sees to.
        QCOMPARE(tree->x() < map->x(), leftRight != 0);
    }
};

QTEST_MAIN(EMapEditPageTest)
#include "EMapEditPageTest.moc"
