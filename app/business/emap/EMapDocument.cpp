/*
 * Holds the e-map as a TinyXML tree with cached pointers to its GlobalID, IMGINFO and MAPINFO
 * elements. Open parses the file, falls back to the part before a tear and then to an empty tree,
 * and tells the save guard how the load went; Save asks that guard before it writes. The cached
 * pointers belong to the tree, so whatever replaces the tree must end in TakeParts. Edits change
 * memory only until Save is called.
 */
#include "EMapDocument.h"

#include "DataCenter.h"
#include "EMapXml.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The text of a torn file up to its last whole tag, with the elements still open there closed, so
// that what was written before the tear reads; empty when the text is not torn (every element is
// closed) or a tag cannot be told apart. Comments, declarations and quoted values are skipped whole.
QByteArray CloseAtTear(const QByteArray& text) {
    // Elements still open, outermost first. If EMAPDATA and IMGINFO are open, one self-closed IMG
    // is whole and the text breaks off inside the next, the result ends after the first IMG,
    // followed by the closing tags of IMGINFO and then EMAPDATA.
    QList<QByteArray> open;
    int whole = 0; // the end of the last whole tag
    int at = 0;
    while ((at = text.indexOf('<', at)) >= 0) {
        int end = -1;
        if (text.mid(at, 4) == "<!--") {
            end = text.indexOf("-->", at + 4);
            // end is the index of the closing '>' itself, hence 2 past the start of the comment's
            // end mark, and 1 for a declaration.
            end = end < 0 ? -1 : end + 2;
        } else if (text.mid(at, 2) == "<?") {
            end = text.indexOf("?>", at + 2);
            end = end < 0 ? -1 : end + 1;
        } else {
            // Inside a quoted value a '>' is plain text, and only the same kind of quote ends the
            // value.
            char quote = 0;
            for (int i = at + 1; i < text.size() && end < 0; ++i) {
                const char c = text[i];
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    end = i;
            }
        }
        if (end < 0)
            break; // the tear lies inside this tag
        const QByteArray tag = text.mid(at + 1, end - at - 1);
        if (tag.startsWith('/')) {
            // A closing tag that does not match the innermost open element means damage other than
            // a tear, so nothing is salvaged.
            if (open.isEmpty() || open.last() != tag.mid(1).trimmed())
                return QByteArray();
            open.removeLast();
        } else if (!tag.startsWith('!') && !tag.startsWith('?') && !tag.endsWith('/')) {
            // The name ends at the first white space, so an IMG tag with attributes is remembered
            // as IMG and matches its closing tag.
            int nameEnd = 0;
            while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd])))
                ++nameEnd;
            open.append(tag.left(nameEnd));
        }
        whole = end + 1;
        at = end + 1;
    }
    if (open.isEmpty())
        return QByteArray();
    // Text after the last whole tag is dropped, as it may be cut in the middle.
    QByteArray closed = text.left(whole);
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        closed += "</" + *it + '>';
    return closed;
}

} // namespace

QString EMapDocument::MapsFolder() {
    return DataCenter::GetInstance()->UserFolder() + QStringLiteral("/maps/");
}

QString EMapDocument::DefaultPath() {
    return MapsFolder() + QStringLiteral("map.info");
}

bool EMapDocument::IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// The check is repeated on reading because the name may come from the file and not from
// AddPicture.
QString EMapDocument::PicturePath(const QString& image) {
    return IsPlainFileName(image) ? MapsFolder() + image : QString();
}

EMapDocument::EMapDocument(const QString& path) : m_path(path) {
    BuildEmpty();
}

// LinkEndChild hands each new element to the tree, which deletes it. Clear has freed the elements
// the cached pointers named, so TakeParts must come last.
void EMapDocument::BuildEmpty() {
    m_document.Clear();
    auto* root = new TiXmlElement("EMAPDATA");
    auto* global = new TiXmlElement("GlobalID");
    global->SetAttribute("id", kFirstGlobalId);
    root->LinkEndChild(global);
    root->LinkEndChild(new TiXmlElement("IMGINFO"));
    root->LinkEndChild(new TiXmlElement("MAPINFO"));
    m_document.LinkEndChild(root);
    TakeParts();
}

// Sets all the cached pointers and the counter even when it returns false; a missing part is then
// null and a missing id gives kFirstGlobalId.
bool EMapDocument::TakeParts() {
    TiXmlElement* root = m_document.RootElement();
    m_globalId = root ? root->FirstChildElement("GlobalID") : nullptr;
    m_imgInfo = root ? root->FirstChildElement("IMGINFO") : nullptr;
    m_mapInfo = root ? root->FirstChildElement("MAPINFO") : nullptr;
    bool hasId = false;
    const qint64 id = EMapIntAttribute(m_globalId, "id", &hasId);
    m_counter = hasId ? int(id) : kFirstGlobalId;
    return m_globalId && hasId && m_imgInfo && m_mapInfo;
}

bool EMapDocument::Open() {
    m_partlyRead = false;
    QFile file(m_path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // The error is checked after reading too, so a read that failed half way is not taken for the
    // whole file.
    if (file.error() == QFileDevice::NoError && !data.isEmpty()) {
        m_document.Clear();
        m_document.Parse(data.constData(), nullptr, TIXML_ENCODING_UTF8);
        if (!m_document.Error() && TakeParts()) {
            m_guard.NoteLoad(m_path.toUtf8(), 0);
            return true;
        }
    }
    // Noted as failed before the salvage, so a partly read document still counts as damaged and
    // the guard can keep the torn file at the first save.
    m_guard.NoteLoad(m_path.toUtf8(), -102);
    m_partlyRead = file.exists() && TakeWholePart(data);
    if (!m_partlyRead)
        BuildEmpty();
    return false;
}

// On false the tree may already be cleared or replaced while the cached pointers still name the
// old one; the caller must run BuildEmpty next.
bool EMapDocument::TakeWholePart(const QByteArray& data) {
    const QByteArray closed = CloseAtTear(data);
    if (closed.isEmpty())
        return false;
    m_document.Clear();
    m_document.Parse(closed.constData(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = m_document.RootElement();
    if (m_document.Error() || !root || std::strcmp(root->Value(), "EMAPDATA") != 0)
        return false;
    TiXmlElement* pictures = root->FirstChildElement("IMGINFO");
    if (!pictures || !pictures->FirstChildElement("IMG"))
        return false; // nothing before the tear worth keeping
    // The parts after the tear come back empty; the next picture id follows every id kept.
    qint64 last = kFirstGlobalId;
    for (const TiXmlElement* img = pictures->FirstChildElement("IMG"); img; img = img->NextSiblingElement("IMG"))
        last = std::max(last, EMapIntAttribute(img, "id"));
    TiXmlElement* global = root->FirstChildElement("GlobalID");
    // InsertBeforeChild links a copy of the temporary element and returns that copy, so global
    // points into the tree.
    if (!global)
        global = root->InsertBeforeChild(pictures, TiXmlElement("GlobalID"))->ToElement();
    // With kept ids 10001 and 10004 and a stored counter of 10002 this writes 10004, and the next
    // picture gets 10005.
    global->SetAttribute("id", int(std::max(last, EMapIntAttribute(global, "id"))));
    if (!root->FirstChildElement("MAPINFO"))
        root->LinkEndChild(new TiXmlElement("MAPINFO"));
    TakeParts();
    return true;
}

bool EMapDocument::Save() {
    const bool hasMaps = m_imgInfo && m_imgInfo->FirstChildElement("IMG");
    if (!m_guard.BeforeSave(m_path.toUtf8(), hasMaps))
        return false;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    m_document.Accept(&printer);
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // save leaves the previous map.info as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write error of the last flush is seen only by flush itself, not by commit: without it a full
    // disk would leave an empty map.info behind a save reported as done.
    const qint64 size = qint64(printer.Size());
    if (file.write(printer.CStr(), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Everything is checked before the counter moves, so a refused call uses up no id. The counter and
// GlobalID change together, and RemovePicture lowers neither, so the id of a removed picture is
// not handed out again.
TiXmlElement* EMapDocument::AddPicture(const QString& name, const QString& image, const QString& desc) {
    if (!m_imgInfo || !m_globalId || name.isEmpty() || !IsPlainFileName(image))
        return nullptr;
    ++m_counter;
    auto* img = new TiXmlElement("IMG");
    img->SetAttribute("id", m_counter);
    img->SetAttribute("name", name.toUtf8().constData());
    img->SetAttribute("image", image.toUtf8().constData());
    img->SetAttribute("desc", desc.toUtf8().constData());
    img->SetAttribute("parentid", "0");
    m_imgInfo->LinkEndChild(img);
    m_globalId->SetAttribute("id", m_counter);
    return img;
}

TiXmlElement* EMapDocument::FindPicture(int id) const {
    return EMapFindChildById(m_imgInfo, id);
}

bool EMapDocument::RemoveDevice(qint64 deviceId) {
    bool removed = false;
    for (TiXmlElement* scene = m_mapInfo ? m_mapInfo->FirstChildElement("SCENE") : nullptr; scene;
         scene = scene->NextSiblingElement("SCENE")) {
        for (TiXmlElement* spot = scene->FirstChildElement("IDEV"); spot;) {
            // Fetched first, because deleting spot also ends its link to the next sibling.
            TiXmlElement* next = spot->NextSiblingElement("IDEV");
            bool hasId = false;
            // An absent id reads as 0, so without hasId a device id of 0 would match spots that
            // have none.
            if (EMapIntAttribute(spot, "id", &hasId) == deviceId && hasId) {
                EMapDeleteElement(spot);
                removed = true;
            }
            spot = next;
        }
    }
    return removed;
}

QSet<qint64> EMapDocument::DeviceIds() const {
    QSet<qint64> ids;
    for (const TiXmlElement* scene = m_mapInfo ? m_mapInfo->FirstChildElement("SCENE") : nullptr; scene;
         scene = scene->NextSiblingElement("SCENE")) {
        for (const TiXmlElement* spot = scene->FirstChildElement("IDEV"); spot;
             spot = spot->NextSiblingElement("IDEV")) {
            bool hasId = false;
            const qint64 id = EMapIntAttribute(spot, "id", &hasId);
            if (hasId)
                ids.insert(id);
        }
    }
    return ids;
}

// Works on its own copy from disk, so documents already open elsewhere do not see the change. A
// missing or torn file makes Open return false and is left untouched.
void EMapDocument::RemoveDeviceFromFolder(const QString& userFolder, qint64 deviceId) {
    EMapDocument map(userFolder + QStringLiteral("/maps/map.info"));
    if (map.Open() && map.RemoveDevice(deviceId) && !map.Save())
        qWarning("map.info of %s could not be written after the device %lld was deleted", qPrintable(userFolder),
                 deviceId);
}

bool EMapDocument::RemovePicture(int id) {
    TiXmlElement* img = FindPicture(id);
    if (!img)
        return false;
    // RemoveChild also deletes the element, so pointers got earlier from FindPicture or AddPicture
    // for this id are dead afterwards.
    m_imgInfo->RemoveChild(img);
    return true;
}
