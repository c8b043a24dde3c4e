#pragma once

#include "DocumentSaveGuard.h"

#include <QSet>
#include <QString>

#include <tinyxml.h>

// The e-map document, maps/map.info in the user's folder: the map pictures (IMGINFO) and the hot
// spots of every map opened so far (MAPINFO). Viewer and editor each hold their own copy; only the
// editor saves. Pictures lie beside the file and are named by plain file names only.
class EMapDocument {
public:
    static constexpr int kFirstGlobalId = 10000;

    // The maps folder of the signed-in user, with a trailing "/".
    static QString MapsFolder();
    // MapsFolder() + "map.info".
    static QString DefaultPath();
    // True for one plain file name: not empty, no "/" or "\", not "." or "..".
    static bool IsPlainFileName(const QString& name);
    // The path of a picture in the maps folder; empty when the stored name is not a plain file name.
    static QString PicturePath(const QString& image);

    explicit EMapDocument(const QString& path = DefaultPath());

    // Loads the file; a missing, unreadable or malformed file, or one without GlobalID, IMGINFO or
    // MAPINFO, gives the empty document (nothing is written). A file torn after whole pictures gives
    // what it holds up to the tear. True when the file was taken whole.
    bool Open();
    // True when the last Open found the file there but could not take it: the first save keeps it
    // as "map.info.bad".
    bool Damaged() const { return m_guard.Damaged(); }
    // True when the last Open took what a torn file holds before its tear.
    bool PartlyRead() const { return m_partlyRead; }
    // Writes the whole document to its path (the folder must exist); false on failure, and while the
    // file is damaged also when the document holds no map.
    bool Save();
    // After a Save that failed: the prompt text naming the file and why it was not saved.
    QString NotSavedText() const { return m_guard.NotSavedText(m_path.toUtf8()); }

    const QString& Path() const { return m_path; }
    TiXmlDocument& Document() { return m_document; }
    TiXmlElement* ImgInfo() const { return m_imgInfo; }
    TiXmlElement* MapInfo() const { return m_mapInfo; }
    TiXmlElement* GlobalId() const { return m_globalId; }
    // The last picture id handed out.
    int PictureCounter() const { return m_counter; }

    // Appends an IMG with the next id and rewrites GlobalID; null when image is not a plain file
    // name or name is empty.
    TiXmlElement* AddPicture(const QString& name, const QString& image, const QString& desc);
    // The IMG of an id, or null.
    TiXmlElement* FindPicture(int id) const;
    // Removes the IMG of an id (the view removes the map's SCENE first); false when there is none.
    bool RemovePicture(int id);
    // Removes the device's hot spots (IDEV) from every map; false when there was none.
    bool RemoveDevice(qint64 deviceId);
    // The devices that have hot spots on some map, each once.
    QSet<qint64> DeviceIds() const;
    // RemoveDevice on the map.info of a user folder, written back when it loaded and changed.
    static void RemoveDeviceFromFolder(const QString& userFolder, qint64 deviceId);

private:
    void BuildEmpty();
    bool TakeParts();
    // The pictures, maps and hot spots a torn file holds whole before its tear; false when it holds
    // no whole picture.
    bool TakeWholePart(const QByteArray& data);

    QString m_path;
    DocumentSaveGuard m_guard;
    TiXmlDocument m_document;
    TiXmlElement* m_globalId = nullptr;
    TiXmlElement* m_imgInfo = nullptr;
    TiXmlElement* m_mapInfo = nullptr;
    int m_counter = kFirstGlobalId;
    bool m_partlyRead = false;
};
