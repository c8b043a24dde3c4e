#pragma once

#include <QString>
#include <QtGlobal>

class TiXmlElement;

// Small readers shared by the e-map document, its scenes and the view.

// Item key of a hot spot: device (or linked map) id x 1024 + channel type x 512 + channel. The key
// is 64-bit so that every 32-bit device id fits; key >> 10 gives the device or map back.
inline qint64 EMapItemKey(qint64 id, qint64 channelType, qint64 channel) {
    return id * 1024 + channelType * 512 + channel;
}
inline qint64 EMapKeyOwner(qint64 key) {
    return key >> 10;
}

// The decimal value of an attribute; 0 when it is absent or not a number. *present tells whether
// the attribute exists.
qint64 EMapIntAttribute(const TiXmlElement* element, const char* name, bool* present = nullptr);
// The attribute's UTF-8 text; empty when absent.
QString EMapTextAttribute(const TiXmlElement* element, const char* name);
// The key of an IDEV or IIMG element (absent channel type and channel count as 0).
qint64 EMapElementKey(const TiXmlElement* element);
// Takes an element out of its parent (which deletes it), or deletes it when it has none.
void EMapDeleteElement(TiXmlElement* element);
// The first child element of parent whose "id" equals id, whatever its tag; null when none.
TiXmlElement* EMapFindChildById(const TiXmlElement* parent, qint64 id);
