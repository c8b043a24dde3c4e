#include "EMapDocument.h"

#include "DataCenter.h"
#include "EMapXml.h"

#include <QFile>
#include <QSaveFile>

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

QString EMapDocument::PicturePath(const QString& image) {
    return IsPlainFileName(image) ? MapsFolder() + image : QString();
}

EMapDocument::EMapDocument(const QString& path) : m_path(path) {
    BuildEmpty();
}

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
    QFile file(m_path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (file.error() == QFileDevice::NoError && !data.isEmpty()) {
        m_document.Clear();
        m_document.Parse(data.constData(), nullptr, TIXML_ENCODING_UTF8);
        if (!m_document.Error() && TakeParts()) {
            m_guard.NoteLoad(m_path.toUtf8(), 0);
            return true;
        }
    }
    m_guard.NoteLoad(m_path.toUtf8(), -102);
    BuildEmpty();
    return false;
}

bool EMapDocument::Save() {
    const bool hasMaps = m_imgInfo && m_imgInfo->FirstChildElement("IMG");
    if (!m_guard.BeforeSave(m_path.toUtf8(), hasMaps))
        return false;
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    m_document.Accept(&printer);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = qint64(printer.Size());
    return file.write(printer.CStr(), size) == size && file.commit();
}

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
            TiXmlElement* next = spot->NextSiblingElement("IDEV");
            bool hasId = false;
            if (EMapIntAttribute(spot, "id", &hasId) == deviceId && hasId) {
                EMapDeleteElement(spot);
                removed = true;
            }
            spot = next;
        }
    }
    return removed;
}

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
    m_imgInfo->RemoveChild(img);
    return true;
}
