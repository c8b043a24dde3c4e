// Maps and hot spots: keys, building from a SCENE element, drops, removals, purges, labels,
// blinking, dragging and the close box.

#include "CInitLanguage.h"
#include "CMapImageItem.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "EMapFixture.h"
#include "EMapXml.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <tinyxml.h>

namespace {
// Stream printing leaves out line breaks and indentation, so an element compares as a single line.
// Attributes appear in the order they were set, empty elements end in " />" and special characters
// are escaped, which the expected strings have to match.
QString Xml(const TiXmlElement* element) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element->Accept(&printer);
    return QString::fromUtf8(printer.CStr());
}
// The returned element belongs to the document and is valid only as long as that lives. Text
// without an element gives nullptr.
TiXmlElement* Parse(TiXmlDocument& document, const char* xml) {
    document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    return document.RootElement();
}
// Hands the event straight to the item, with no view and no search for the item under the pointer,
// so even a point outside the item reaches it. Mouse grabbing is not simulated: each move and
// release must name its item.
void SendMouse(QGraphicsScene& scene, QGraphicsItem* item, QEvent::Type type, Qt::MouseButton button,
               QPointF scenePos) {
    QGraphicsSceneMouseEvent event(type);
    event.setButton(button);
    // As in a real event, the released button no longer counts as held.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    event.setScenePos(scenePos);
    // Mapped at the time of the call, so a later event sees the item's new place. With the item at
    // (10, 20), scene point (12, 18) becomes (2, -2).
    event.setPos(item->mapFromScene(scenePos));
    event.setAccepted(false);
    scene.sendEvent(item, &event);
}
// Reads the blink timer of a hot spot.
class PeekItem : public CMapLabelItem {
public:
    using CMapLabelItem::CMapLabelItem;
    // 0 means that the item is not blinking.
    int Timer() const { return m_blinkTimer; }
    // Feeds the item an event carrying its own timer id, so a test can step the colours without
    // waiting. Call it only while the timer runs.
    void Tick() {
        QTimerEvent tick(m_blinkTimer);
        timerEvent(&tick);
    }
};
// One child for each case: a video channel, an alarm input, a link, a device the fixture's store
// does not have, and a child without an id. The ids are not in ascending order, which shows
// whether Items() sorts them.
const char kScene[] = "<SCENE id=\"10001\">"
                      "<IDEV id=\"2\" channel=\"3\" channelType=\"1\" posx=\"10\" posy=\"20\"/>"
                      "<IDEV id=\"3000000\" channel=\"1\" channelType=\"0\" posx=\"30\" posy=\"40\"/>"
                      "<IIMG id=\"10002\" posx=\"50\" posy=\"60\" name=\"B\"/>"
                      "<IDEV id=\"77\" channel=\"0\" channelType=\"1\" posx=\"1\" posy=\"2\"/>"
                      "<IDEV channel=\"0\" channelType=\"1\" posx=\"3\" posy=\"4\"/>"
                      "</SCENE>";
} // namespace

// Builds CMapScene and its hot spots from small XML texts, acts on them through calls or simulated
// mouse events, and compares both the items and the XML they write back. The scene works on the
// document's elements directly rather than on a copy. Each test therefore declares fixture,
// document and scene in that order, so that the scene is destroyed first. Slots ending in _data
// supply the rows for the slot of the same name.
class MapSceneTest : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void buildsFromSceneElement();
    void duplicateKeysKeepTheLater();
    void addElement();
    void removalsAndPurge();
    void labels_data();
    void labels();
    void iconsArePainted();
    void blinking();
    void dragWritesRoundedPosition();
    void closeBoxOnlyWhenEditable();
};

// A key is the id times 1024, plus 512 for type 1, plus the channel. Video channel 3 of device 2
// gives 2048 + 512 + 3 = 2563. The last two rows exceed a signed 32-bit number, so they fail if
// any step of the calculation is done in int.
void MapSceneTest::keys_data() {
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("key");
    QTest::newRow("video") << qint64(2) << 1 << 3 << qint64(2 * 1024 + 512 + 3);
    QTest::newRow("alarm input") << qint64(2) << 0 << 3 << qint64(2 * 1024 + 3);
    QTest::newRow("link") << qint64(10002) << 0 << 0 << qint64(10002 * 1024);
    QTest::newRow("id 3,000,000") << qint64(3000000) << 1 << 5 << qint64(3072000517);
    QTest::newRow("largest 32-bit id") << qint64(4294967295) << 1 << 0 << qint64(4398046510592);
}

void MapSceneTest::keys() {
    QFETCH(qint64, id);
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(qint64, key);
    QCOMPARE(EMapItemKey(id, type, channel), key);
    // The id must come back whatever the type and channel: 2563 divided by 1024 gives 2 again.
    QCOMPARE(EMapKeyOwner(key), id);
}

void MapSceneTest::buildsFromSceneElement() {
    EMapFixture fixture;
    TiXmlDocument document;
    TiXmlElement* element = Parse(document, kScene);
    CMapScene scene(nullptr, false);
    // Attached before the element is set, so the count of 0 at the end shows that loading a map is
    // not reported as a change.
    QSignalSpy updates(&scene, &CMapScene::updateItems);
    scene.SetSceneElement(element);
    QCOMPARE(scene.SceneElement(), element);
    // Keys come in ascending order, not in document order: device 77 stands before link 10002
    // although it follows it in the XML. The child without an id has no key and is missing here.
    QCOMPARE(scene.Items().keys(), (QList<qint64>{EMapItemKey(2, 1, 3), EMapItemKey(77, 1, 0), EMapItemKey(10002, 0, 0),
                                                  EMapItemKey(3000000, 0, 1)}));
    QCOMPARE(scene.items().size(), 5); // the child without an id is shown too
    QCOMPARE(scene.Items().value(EMapItemKey(2, 1, 3))->pos(), QPointF(10, 20));
    // The cast gives nullptr unless the IIMG element became a CMapImageItem, which the next check
    // catches.
    auto* link = qobject_cast<CMapImageItem*>(scene.Items().value(EMapItemKey(10002, 0, 0)));
    QVERIFY(link);
    QCOMPARE(link->ItemKind(), int(CMapLabelItem::Link));
    QCOMPARE(link->pos(), QPointF(50, 60));
    QCOMPARE(link->Label(), CInitLanguage::GetInstance()->GetText(QStringLiteral("Map")) + QStringLiteral(":B"));
    QCOMPARE(updates.count(), 0);
}

void MapSceneTest::duplicateKeysKeepTheLater() {
    EMapFixture fixture;
    TiXmlDocument document;
    CMapScene scene(nullptr, true);
    scene.SetSceneElement(Parse(document, "<SCENE id=\"1\"><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"1\" "
                                          "posy=\"1\"/><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"9\" "
                                          "posy=\"9\"/></SCENE>"));
    // Both elements get an item in the scene, but they share the key 2 * 1024 + 512 = 2560, and
    // Items() keeps only the later one.
    QCOMPARE(scene.items().size(), 2);
    QCOMPARE(scene.Items().size(), 1);
    QCOMPARE(scene.Items().first()->pos(), QPointF(9, 9));
    // removeAll() goes by the keys in Items(). The earlier duplicate is no longer listed there, so
    // it stays in the scene and in the XML.
    scene.removeAll();
    QCOMPARE(scene.items().size(), 1);
    QCOMPARE(Xml(document.RootElement()),
             QStringLiteral(
                 "<SCENE id=\"1\"><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"1\" posy=\"1\" /></SCENE>"));
}

void MapSceneTest::addElement() {
    EMapFixture fixture;
    TiXmlDocument document;
    TiXmlElement* element = Parse(document, "<SCENE id=\"10001\"/>");
    CMapScene scene(nullptr, true);
    scene.SetSceneElement(element);
    QSignalSpy updates(&scene, &CMapScene::updateItems);

    // No element is accepted as well: the call succeeds and reports an update without adding
    // anything.
    QVERIFY(scene.AddElement(nullptr, 0, 0));
    QCOMPARE(updates.count(), 1);

    // Without an id no key can be formed, so the element is refused.
    TiXmlElement noId("IDEV");
    QVERIFY(!scene.AddElement(&noId, 1, 1));

    // Made on the heap and not deleted by the test, unlike the refused elements and the pictures,
    // which live on the stack and remain the test's own.
    auto* device = new TiXmlElement("IDEV");
    device->SetAttribute("id", "2");
    device->SetAttribute("channel", "0");
    device->SetAttribute("channelType", "1");
    // The position comes from the arguments and is written into the element. Negative values are
    // kept, as the XML below shows.
    QVERIFY(scene.AddElement(device, 12, -7));
    QCOMPARE(updates.count(), 2);
    QCOMPARE(scene.Items().value(EMapItemKey(2, 1, 0))->pos(), QPointF(12, -7));

    // Same id, type and channel, hence the same key as the device already on the map. The new
    // position does not move the first one.
    TiXmlElement again("IDEV");
    again.SetAttribute("id", "2");
    again.SetAttribute("channel", "0");
    again.SetAttribute("channelType", "1");
    QVERIFY(!scene.AddElement(&again, 3, 3));

    // The id is that of the scene itself: a map cannot hold a link to itself.
    TiXmlElement self("IMG");
    self.SetAttribute("id", "10001");
    self.SetAttribute("name", "A");
    QVERIFY(!scene.AddElement(&self, 3, 3));

    // A picture is not inserted as it stands. The scene writes a new IIMG with id, position and
    // name, leaves out the image attribute and does not alter the element passed in.
    TiXmlElement picture("IMG");
    picture.SetAttribute("id", "10002");
    picture.SetAttribute("name", "B & C");
    picture.SetAttribute("image", "b.png");
    QVERIFY(scene.AddElement(&picture, 40, 50));
    // Without a name the link gets no name attribute at all, rather than an empty one.
    TiXmlElement unnamed("IMG");
    unnamed.SetAttribute("id", "10003");
    QVERIFY(scene.AddElement(&unnamed, 1, 2));
    QCOMPARE(Xml(&picture), QStringLiteral("<IMG id=\"10002\" name=\"B &amp; C\" image=\"b.png\" />"));
    QCOMPARE(Xml(element), QStringLiteral("<SCENE id=\"10001\">"
                                          "<IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"12\" posy=\"-7\" />"
                                          "<IIMG id=\"10002\" posx=\"40\" posy=\"50\" name=\"B &amp; C\" />"
                                          "<IIMG id=\"10003\" posx=\"1\" posy=\"2\" /></SCENE>"));
    // One update each for the null element, the device and the two pictures; the three refusals
    // reported nothing.
    QCOMPARE(updates.count(), 4);
}

void MapSceneTest::removalsAndPurge() {
    EMapFixture fixture;
    TiXmlDocument document;
    TiXmlElement* element = Parse(document, kScene);
    CMapScene scene(nullptr, true);
    scene.SetSceneElement(element);
    QSignalSpy changes(&scene, &CMapScene::itemChanged);

    scene.removeItem(EMapItemKey(2, 1, 3));
    // An unknown key is ignored and sends no signal, so the count stays at 1.
    scene.removeItem(EMapItemKey(5, 1, 3)); // not on the map
    QCOMPARE(changes.count(), 1);
    QVERIFY(!Xml(element).contains("id=\"2\""));

    // Device 77 is not in the store; the link to 10002 is never purged.
    scene.PurgeDeletedDevices();
    // One more signal, for device 77. The child without an id stays too, as it is not listed under
    // any key.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(Xml(element),
             QStringLiteral("<SCENE id=\"10001\">"
                            "<IDEV id=\"3000000\" channel=\"1\" channelType=\"0\" posx=\"30\" posy=\"40\" />"
                            "<IIMG id=\"10002\" posx=\"50\" posy=\"60\" name=\"B\" />"
                            "<IDEV channel=\"0\" channelType=\"1\" posx=\"3\" posy=\"4\" /></SCENE>"));

    // Clears what Items() lists, in the scene and in the XML. The child without an id is in
    // neither list nor reach, so one item and one element remain.
    scene.removeAll();
    QVERIFY(scene.Items().isEmpty());
    QCOMPARE(scene.items().size(), 1);
    QCOMPARE(
        Xml(element),
        QStringLiteral("<SCENE id=\"10001\"><IDEV channel=\"0\" channelType=\"1\" posx=\"3\" posy=\"4\" /></SCENE>"));

    // Comes last because the scene has no element afterwards; the local pointer is not used again
    // either.
    scene.DeleteSceneElement();
    QVERIFY(!scene.SceneElement());
}

void MapSceneTest::labels_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("kind");
    // The fixture exists only inside labels(), so the row carries the text's key and labels()
    // swaps in the translated text.
    const QString alarm = QStringLiteral("Emap.Alarm Channel");
    // Channels count from 0 in the XML and from 1 in the label, so channel 3 reads as 4.
    QTest::newRow("video") << QByteArray("<IDEV id=\"2\" channel=\"3\" channelType=\"1\"/>") << "Dvr South:4" << 1;
    QTest::newRow("alarm input") << QByteArray("<IDEV id=\"2\" channel=\"3\" channelType=\"0\"/>")
                                 << "Dvr South:" + alarm + "4" << 0;
    // A device with an empty name is shown by its address, and the next row, whose device is
    // unknown, by its id.
    QTest::newRow("empty name") << QByteArray("<IDEV id=\"3\" channel=\"0\" channelType=\"1\"/>") << "10.0.0.3:1" << 1;
    QTest::newRow("missing device") << QByteArray("<IDEV id=\"77\" channel=\"1\" channelType=\"1\"/>") << "77:2" << 1;
    QTest::newRow("large id") << QByteArray("<IDEV id=\"3000000\" channel=\"0\" channelType=\"1\"/>") << "Far Cam:1"
                              << 1;
    // A missing channel reads as 0, which keeps it apart from the first channel, shown as 1.
    QTest::newRow("no channel") << QByteArray("<IDEV id=\"2\" channelType=\"1\"/>") << "Dvr South:0" << 1;
}

void MapSceneTest::labels() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, label);
    QFETCH(int, kind);
    EMapFixture fixture;
    label.replace(QStringLiteral("Emap.Alarm Channel"),
                  CInitLanguage::GetInstance()->GetText(QStringLiteral("Emap.Alarm Channel")));
    TiXmlDocument document;
    CMapLabelItem item(Parse(document, xml.constData()), false);
    QCOMPARE(item.Label(), label);
    QCOMPARE(item.ItemKind(), kind);
    // Text width depends on the installed font, so it is measured here and the rectangles are
    // stated relative to it.
    const int w = QFontMetrics(item.font()).horizontalAdvance(label);
    // With a text 60 wide the item spans x -10 to 90, the text 12 to 72 and the close box 70 to
    // 86. Room for the box is kept even on a read-only item, which has none.
    QCOMPARE(item.boundingRect(), QRectF(-10, -21, w + 40, 26));
    QCOMPARE(item.TextRect(), QRectF(12, -20, w, 21));
    QCOMPARE(item.CloseRect(), QRectF(0, 0, 0, 0));
    // A second item on the same element, this time editable: only the close box differs.
    CMapLabelItem editable(document.RootElement(), true);
    QCOMPARE(editable.CloseRect(), QRectF(w + 10, -18, 16, 16));
    // The close box's picture comes from the installed skin.
    const QPixmap close(
        RuntimeState::GetInstance()->GetIconPath(QStringLiteral("close_white"), QStringLiteral("MainWnd")));
    // The picture must match the 16 by 16 box that CloseRect() reserves.
    QCOMPARE(close.size(), QSize(16, 16));
}

void MapSceneTest::iconsArePainted() {
    EMapFixture fixture;
    TiXmlDocument document;
    CMapScene scene(nullptr, false);
    // Same device and channel but different types, so the keys are 2560 and 2048 and both items
    // count as separate.
    scene.SetSceneElement(Parse(document, "<SCENE id=\"1\"><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"20\" "
                                          "posy=\"40\"/><IDEV id=\"2\" channel=\"0\" channelType=\"0\" posx=\"20\" "
                                          "posy=\"100\"/></SCENE>"));
    QImage image(200, 140, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target rectangles are equal, so a scene coordinate is also the pixel coordinate.
    scene.render(&painter, QRectF(0, 0, 200, 140), QRectF(0, 0, 200, 140));
    painter.end();
    // Icons lie 8 left and 18 above the origin; camera blue and alarm red at their centres.
    QCOMPARE(image.pixelColor(20 - 8 + 5, 40 - 18 + 6), QColor(70, 160, 230));
    QCOMPARE(image.pixelColor(20 - 8 + 7, 100 - 18 + 12), QColor(240, 60, 40));
    // The plate is a dark half-transparent black over white.
    const QColor plate = image.pixelColor(20 + 10, 40 - 10);
    // Half black over white gives about 127, and the range leaves room for a somewhat different
    // opacity. The pixel at x 30 lies left of the text, which starts at 32.
    QVERIFY2(plate.red() < 140 && plate.red() > 60, qPrintable(plate.name()));
}

void MapSceneTest::blinking() {
    EMapFixture fixture;
    TiXmlDocument document;
    PeekItem item(Parse(document, "<IDEV id=\"2\" channel=\"0\" channelType=\"1\"/>"), false);
    QCOMPARE(item.TextColor(), int(Qt::white));
    item.stop(); // steady: only a repaint
    QCOMPARE(item.Timer(), 0);
    item.start();
    const int timer = item.Timer();
    QVERIFY(timer != 0);
    // Starting an item that already blinks keeps the running timer. A second timer would double
    // the pace, and stop() would have to know both ids.
    item.start(7);
    QCOMPARE(item.Timer(), timer);
    // The first tick turns white to yellow; later ticks alternate between green and yellow.
    item.Tick();
    QCOMPARE(item.TextColor(), int(Qt::yellow));
    item.Tick();
    QCOMPARE(item.TextColor(), int(Qt::green));
    item.Tick();
    QCOMPARE(item.TextColor(), int(Qt::yellow));
    // The real timer ticks too.
    QTRY_COMPARE_WITH_TIMEOUT(item.TextColor(), int(Qt::green), 2000);
    // Ends the blinking and also restores white, whichever colour was showing.
    item.stop(3);
    QCOMPARE(item.Timer(), 0);
    QCOMPARE(item.TextColor(), int(Qt::white));
}

void MapSceneTest::dragWritesRoundedPosition() {
    EMapFixture fixture;
    TiXmlDocument document;
    TiXmlElement* element = Parse(document, kScene);
    // Both rounds share one element, each with its own scene. The editable round goes first and
    // must put the attributes back for the read-only one.
    for (bool editable : {true, false}) {
        CMapScene scene(nullptr, editable);
        scene.SetSceneElement(element);
        auto* item = static_cast<CMapLabelItem*>(scene.Items().value(EMapItemKey(2, 1, 3)));
        item->setPos(10, 20);
        QSignalSpy moved(&scene, &CMapScene::itemChanged);
        // itemClicked exists with a key and with a pointer; qOverload selects the one that carries
        // the key.
        QSignalSpy clicked(&scene, qOverload<qint64>(&CMapScene::itemClicked));
        // The pointer takes hold at (2, -2) within the item. Released at (22.4, 23.6), the item
        // must stand at (20.4, 25.6), still held at the same point.
        SendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(12, 18));
        SendMouse(scene, item, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(22.4, 23.6));
        SendMouse(scene, item, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(22.4, 23.6));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toLongLong(), EMapItemKey(2, 1, 3));
        if (editable) {
            QCOMPARE(item->pos(), QPointF(20.4, 25.6));
            QCOMPARE(moved.count(), 1);
            // The XML stores whole numbers, rounded to the nearest: 20.4 becomes 20 and 25.6
            // becomes 26. The item on screen keeps its fractions.
            QCOMPARE(EMapIntAttribute(item->GetElement(), "posx"), qint64(20));
            QCOMPARE(EMapIntAttribute(item->GetElement(), "posy"), qint64(26));
            // A click without a move still writes and reports.
            SendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(22, 24));
            SendMouse(scene, item, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(22, 24));
            QCOMPARE(moved.count(), 2);
            // Restores the position for the read-only round, whose scene reads these attributes
            // and expects 10 and 20.
            item->GetElement()->SetAttribute("posx", 10);
            item->GetElement()->SetAttribute("posy", 20);
        } else {
            QCOMPARE(item->pos(), QPointF(10, 20));
            QCOMPARE(moved.count(), 0);
            QCOMPARE(EMapIntAttribute(item->GetElement(), "posx"), qint64(10));
        }
    }
}

void MapSceneTest::closeBoxOnlyWhenEditable() {
    EMapFixture fixture;
    TiXmlDocument document;
    TiXmlElement* element = Parse(document, kScene);
    const qint64 key = EMapItemKey(2, 1, 3);
    {
        // This scene lives in its own block, so it is gone before the editable one is built on the
        // same element.
        CMapScene scene(nullptr, false);
        scene.SetSceneElement(element);
        auto* item = static_cast<CMapLabelItem*>(scene.Items().value(key));
        const int w = QFontMetrics(item->font()).horizontalAdvance(item->Label());
        QSignalSpy clicked(&scene, qOverload<void*>(&CMapScene::itemClicked));
        // The point is the centre of the box an editable item would have: w + 10 + 8 across and
        // -18 + 8 down. A read-only item has no box, so this counts as an ordinary click.
        SendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, item->pos() + QPointF(w + 18, -10));
        // Gives a removal that was only queued the chance to happen, so the key check below cannot
        // pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(clicked.count(), 1);
        QVERIFY(scene.Items().contains(key));
        // A right click arrives as itemClicked(void*) too.
        SendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::RightButton, item->pos());
        QCOMPARE(clicked.count(), 2);
    }
    CMapScene scene(nullptr, true);
    scene.SetSceneElement(element);
    auto* item = static_cast<CMapLabelItem*>(scene.Items().value(key));
    const int w = QFontMetrics(item->font()).horizontalAdvance(item->Label());
    QSignalSpy clicked(&scene, qOverload<void*>(&CMapScene::itemClicked));
    // The same point now hits a real close box: the press asks for removal and is not reported as
    // a click.
    SendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, item->pos() + QPointF(w + 18, -10));
    QCOMPARE(clicked.count(), 0);
    // Waits with the event loop running, as the removal may come after the press has been handled.
    // The item pointer must not be used from here on.
    QTRY_VERIFY(!scene.Items().contains(key));
    QVERIFY(!Xml(element).contains("id=\"2\""));
}

// Creates the application object before the tests run, which the fonts, pixmaps and timers used
// here depend on.
QTEST_MAIN(MapSceneTest)
#include "MapSceneTest.moc"
