/*
 * Ties the canvas, the decoder map and the wall document together. Loading places a window for
 * each readable monitor through the canvas's rubber band and files it by decoder id; saving writes
 * the rectangles the canvas has accepted. The map holds one window per decoder, while several
 * windows may carry the same id, so code that must reach them all walks the canvas's windows
 * instead. Changes to the map reach the data store when saveDecoderSetting copies it.
 */
#include "CTVWall.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "DataCenter.h"
#include "FormResizer.h"
#include "XmlAttributes.h"

#include <tinyxml.h>

namespace {

constexpr int kMissingAttribute = -401;

// The monitor attributes that are read, in reading order.
struct MonitorValues {
    int32_t left, top, width, height, devid;
};

// Stops at the first attribute that cannot be read, leaving the later fields unset, so the values
// may be used only after true.
bool ReadMonitor(const TiXmlElement* e, MonitorValues* v) {
    using XmlAttributes::ReadInt;
    return ReadInt(e, "LEFT", &v->left) && ReadInt(e, "TOP", &v->top) && ReadInt(e, "WIDTH", &v->width) &&
           ReadInt(e, "HEIGHT", &v->height) && ReadInt(e, "DEVID", &v->devid);
}

} // namespace

CTVWall::CTVWall(QWidget* parent) : QScrollArea(parent), m_panel(new CGridPanel(this)), m_wallResizer(new FormResizer) {
    setObjectName(QStringLiteral("CTVWall"));
    m_wallResizer->setFormWindow(m_panel);
    m_wallResizer->resize(800, 600);
    setWidget(m_wallResizer);
    connect(m_panel, &CGridPanel::channelFocused, this, &CTVWall::channelFocused);
}

CTVWall::~CTVWall() {
    // The windows leave the decoder map while it still exists.
    delete m_wallResizer;
}

void CTVWall::loadFromXML(QString path) {
    if (path.isNull())
        return;
    TiXmlDocument doc;
    const QByteArray file = path.toUtf8();
    // -102 stands for a document that could not be loaded. The map is then not published; with -1
    // or -401 the document did load, and whatever the map holds is published.
    const int result = XmlAttributes::LoadDocument(&doc, file.constData()) ? readWall(&doc) : -102;
    m_guard.NoteLoad(file, result);
    if (m_guard.Damaged())
        DocumentSaveGuard::TellUnreadable(path);
    if (result != -102)
        saveDecoderSetting();
}

bool CTVWall::savetoXML(QString path) {
    if (path.isNull())
        return false;
    saveDecoderSetting();
    // The guard is told whether the canvas has any windows and can stop the save before a document
    // is built.
    if (!m_guard.BeforeSave(path.toUtf8(), !m_panel->itemRegions().isEmpty()))
        return false;
    TiXmlDocument doc;
    writeWall(&doc);
    return XmlAttributes::SaveDocument(&doc, path.toUtf8().constData());
}

int CTVWall::readWall(TiXmlDocument* doc) {
    TiXmlElement* wall = doc->FirstChildElement("TVWALL");
    if (!wall)
        return -1;
    int32_t width = 0, height = 0;
    if (!XmlAttributes::ReadInt(wall, "WIDTH", &width) || !XmlAttributes::ReadInt(wall, "HEIGHT", &height))
        return kMissingAttribute;
    m_wallResizer->resize(width, height);
    m_decoderMap.clear();
    int result = 0;
    for (TiXmlElement* e = wall->FirstChildElement("MONITOR"); e; e = e->NextSiblingElement()) {
        MonitorValues v;
        if (!ReadMonitor(e, &v)) {
            result = kMissingAttribute;
            break;
        }
        // addItem takes its rectangle from the rubber band, so this must be set before each call.
        // Passing false lets a stored window smaller than 4 x 4 cells through.
        m_panel->setRubberBand(QRect(v.left, v.top, v.width, v.height));
        CGridPanelItem* item = m_panel->addItem(false);
        if (!item)
            continue; // overlaps a window already placed: the rest of the wall is still read
        const uint32_t decoderId = uint32_t(v.devid);
        item->setDecoder(decoderId);
        // Filed under the id from the file even if setDecoder found no device and the window's own
        // id became 0. If two monitors name decoder 7, both windows show it, but the map keeps the
        // later one.
        m_decoderMap.insert(decoderId, item);
        changeScreenNum(decoderId, 0);
    }
    // Reached after a missing attribute too, because the loop breaks instead of returning;
    // otherwise the last rectangle would stay drawn as a rubber band.
    m_panel->setRubberBand(QRect());
    return result;
}

// LinkEndChild hands each new element to the document tree, which deletes it. The map is ordered
// by window pointer, so INDEX is a running number for this save and does not identify a window
// across saves.
int CTVWall::writeWall(TiXmlDocument* doc) {
    doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* wall = new TiXmlElement("TVWALL");
    XmlAttributes::SetInt(wall, "WIDTH", m_wallResizer->width());
    XmlAttributes::SetInt(wall, "HEIGHT", m_wallResizer->height());
    int index = 0;
    const QMap<CGridPanelItem*, QRegion>& regions = m_panel->itemRegions();
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
        const QRect r = it.value().boundingRect();
        auto* monitor = new TiXmlElement("MONITOR");
        XmlAttributes::SetInt(monitor, "INDEX", index++);
        XmlAttributes::SetInt(monitor, "LEFT", r.left());
        XmlAttributes::SetInt(monitor, "TOP", r.top());
        XmlAttributes::SetInt(monitor, "WIDTH", r.width());
        XmlAttributes::SetInt(monitor, "HEIGHT", r.height());
        XmlAttributes::SetInt(monitor, "SCRN", it.key()->screenCount());
        XmlAttributes::SetUnsigned(monitor, "DEVID", int32_t(it.key()->decoderId()));
        wall->LinkEndChild(monitor);
    }
    doc->LinkEndChild(wall);
    return 0;
}

void CTVWall::changeEditMode(bool editable) {
    m_panel->setEditable(editable);
    m_wallResizer->setState(editable ? 2 : 0);
}

void CTVWall::setShowMessage(QString text, int decoderId, int cell) {
    m_panel->setShowMessage(text, decoderId, cell);
}

// Moves a decoder to the window it was dropped on. If window A shows 7 and B shows 5, dropping 7
// on B blanks A, removes the entries for 7 and 5, and files 7 under B. The test against item
// matters when a window gets its own decoder again: without it, the title just set would be
// overwritten.
void CTVWall::onDecoderSeted(ulong decoderId, ulong, CGridPanelItem* item) {
    const uint32_t id = uint32_t(decoderId);
    CGridPanelItem* shown = m_decoderMap.value(id);
    if (m_decoderMap.contains(id)) {
        if (shown && shown != item)
            shown->setDecoder(0);
        m_decoderMap.remove(id);
    }
    // The window's own entry, whatever id it was filed under (the file's id of a device that is
    // gone, or an id another window of the same decoder holds as well).
    forgetItem(item);
    m_decoderMap.insert(id, item);
}

// A count of 0 means unknown and is replaced by the division from the data store before the canvas
// is told.
void CTVWall::changeScreenNum(ulong decoderId, int screenCount) {
    if (screenCount == 0)
        screenCount = DataCenter::GetInstance()->GetDecoderScreenDivision(int(decoderId));
    m_panel->changeScreenNum(decoderId, screenCount);
}

void CTVWall::changeScreenNum(ulong decoderId) {
    changeScreenNum(decoderId, 0);
}

void CTVWall::saveDecoderSetting() {
    QMap<int, void*> copy;
    for (auto it = m_decoderMap.cbegin(); it != m_decoderMap.cend(); ++it)
        copy.insert(int(it.key()), it.value());
    DataCenter::GetInstance()->TvWallDecoders = copy;
}

// Walks the whole map because one window can be filed under more than one id; erase returns the
// next valid iterator.
void CTVWall::forgetItem(CGridPanelItem* item) {
    for (auto it = m_decoderMap.begin(); it != m_decoderMap.end();) {
        if (it.value() == item)
            it = m_decoderMap.erase(it);
        else
            ++it;
    }
}

void CTVWall::forgetDecoder(ulong decoderId) {
    const uint32_t id = uint32_t(decoderId);
    // Searches the canvas's windows, since the map would give just one of several windows showing
    // this decoder.
    const QList<CGridPanelItem*> windows = m_panel->itemRegions().keys();
    for (CGridPanelItem* item : windows) {
        if (item->decoderId() == id)
            item->setDecoder(0);
    }
    m_decoderMap.remove(id);
    saveDecoderSetting();
}
