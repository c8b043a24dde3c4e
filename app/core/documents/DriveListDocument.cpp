/*
 * Reads and writes an ordered list of drive folders as XML and lets callers walk it. Loading goes
 * through AddDrive, so repeated paths in the file collapse to their first place. The walk is a
 * single index held in the object, set back by GetFirstDrive and by a load.
 */
#include "DriveListDocument.h"

#include "XmlAttributes.h"

#include <tinyxml.h>

int DriveListDocument::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path))
        return -102;
    // Emptied only once the file has parsed: -101 and -102 leave the old list in place, while -201
    // leaves an empty one.
    m_drives.clear();
    m_walk = 0;
    const TiXmlElement* root = doc.FirstChildElement("DrivesInfo");
    if (!root)
        return -201;
    for (const TiXmlElement* d = root->FirstChildElement("Drive"); d; d = d->NextSiblingElement("Drive")) {
        const char* file = d->Attribute("FilePath");
        if (!file)
            return -202;
        AddDrive(QString::fromUtf8(file));
    }
    return 0;
}

int DriveListDocument::SaveFile(const char* path) {
    if (!path || !*path)
        return -101;
    auto* root = new TiXmlElement("DrivesInfo");
    for (const QString& drive : qAsConst(m_drives)) {
        auto* d = new TiXmlElement("Drive");
        d->SetAttribute("FilePath", drive.toUtf8().constData());
        root->LinkEndChild(d);
    }
    return XmlAttributes::SaveWithDeclaration(root, path) ? 0 : -102;
}

bool DriveListDocument::AddDrive(const QString& path) {
    // The comparison is exact and case-sensitive, so "D:/Rec" and "d:/rec" are two entries.
    if (m_drives.contains(path))
        return false;
    m_drives.append(path);
    return true;
}

int DriveListDocument::GetFirstDrive(QString* path) {
    m_walk = 0;
    return GetNextDrive(path);
}

int DriveListDocument::GetNextDrive(QString* path) {
    // At the end *path is left untouched, so callers go by the result. An empty list gives -1 from
    // GetFirstDrive already.
    if (m_walk >= m_drives.size())
        return -1;
    *path = m_drives[m_walk++];
    return 0;
}
