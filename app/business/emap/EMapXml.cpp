/*
 * Reads TinyXML attributes with a default in place of an error, so callers may pass a null
 * element.
 */
#include "EMapXml.h"

#include <QByteArray>

#include <tinyxml.h>

qint64 EMapIntAttribute(const TiXmlElement* element, const char* name, bool* present) {
    const char* text = element ? element->Attribute(name) : nullptr;
    if (present)
        *present = text != nullptr;
    if (!text)
        return 0;
    bool ok = false;
    // Text that is not a number gives 0 although *present is true.
    const qint64 value = QByteArray(text).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString EMapTextAttribute(const TiXmlElement* element, const char* name) {
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// Device 7, channel type 1, channel 3 gives 7168 + 512 + 3 = 7683, and 7683 >> 10 is 7 again. A
// channel must stay below 512 or it runs into the type.
qint64 EMapElementKey(const TiXmlElement* element) {
    return EMapItemKey(EMapIntAttribute(element, "id"), EMapIntAttribute(element, "channelType"),
                       EMapIntAttribute(element, "channel"));
}

void EMapDeleteElement(TiXmlElement* element) {
    if (!element)
        return;
    // The parent's RemoveChild frees the element, so a delete here as well would free it twice.
    if (TiXmlNode* parent = element->Parent())
        parent->RemoveChild(element);
    else
        delete element;
}

TiXmlElement* EMapFindChildById(const TiXmlElement* parent, qint64 id) {
    for (const TiXmlElement* child = parent ? parent->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        bool present = false;
        if (EMapIntAttribute(child, "id", &present) == id && present)
            return const_cast<TiXmlElement*>(child);
    }
    return nullptr;
}
