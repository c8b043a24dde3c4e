/*
 * Moves numbers and text between TinyXML attributes and 32-bit or byte-array fields, and saves
 * documents as UTF-8. The readers leave the target untouched and return false when the attribute
 * is missing, which is how IntOr0 gets its 0. Both save functions end in SaveDocument, which
 * repairs the tree in place before writing it.
 */
#include "XmlAttributes.h"

#include <tinyxml.h>

#include <QString>

#include <cstdlib>
#include <string>

namespace XmlAttributes {

// The text is parsed as 64 bits and cut to 32, so the 4294967295 that SetUnsigned writes for -1
// reads back as -1. Text that is no number gives 0 and still returns true.
bool ReadInt(const TiXmlElement* e, const char* name, int32_t* value) {
    const char* text = e->Attribute(name);
    if (!text)
        return false;
    *value = int32_t(std::strtoll(text, nullptr, 10));
    return true;
}

int32_t IntOr0(const TiXmlElement* e, const char* name) {
    int32_t value = 0;
    ReadInt(e, name, &value);
    return value;
}

QByteArray Bounded(const QByteArray& text, int maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    int n = maxBytes;
    // text[n] is the first byte cut off; a continuation byte there means the cut splits a
    // character. With maxBytes 4 and "abc" plus a two-byte character, n steps from 4 to 3 and
    // "abc" is kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.left(n);
}

bool ReadText(const TiXmlElement* e, const char* name, QByteArray* value, int maxBytes) {
    const char* text = e->Attribute(name);
    if (!text)
        return false;
    *value = Bounded(QByteArray(text), maxBytes);
    return true;
}

void SetInt(TiXmlElement* e, const char* name, int32_t value) {
    e->SetAttribute(name, QByteArray::number(value).constData());
}

void SetUnsigned(TiXmlElement* e, const char* name, int32_t value) {
    e->SetAttribute(name, QByteArray::number(uint32_t(value)).constData());
}

bool SaveWithDeclaration(TiXmlElement* root, const QByteArray& path) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // The document owns root from here and deletes it on return, so the caller must not use it
    // again.
    doc.LinkEndChild(root);
    return SaveDocument(&doc, path.constData());
}

namespace {

// The text itself when it is well-formed UTF-8, otherwise its repaired form.
bool Repaired(const char* text, std::string* out) {
    const QByteArray bytes(text);
    const QByteArray clean = QString::fromUtf8(bytes).toUtf8();
    if (clean == bytes)
        return false;
    out->assign(clean.constData(), size_t(clean.size()));
    return true;
}

} // namespace

void RepairUtf8(TiXmlNode* node) {
    std::string fixed;
    // The value of a document node is its file name, not content.
    if (node->Type() != TiXmlNode::TINYXML_DOCUMENT && Repaired(node->Value(), &fixed))
        node->SetValue(fixed);
    if (TiXmlElement* e = node->ToElement()) {
        for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            if (Repaired(a->Value(), &fixed))
                a->SetValue(fixed);
        }
    }
    for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        RepairUtf8(child);
}

bool SaveDocument(TiXmlDocument* doc, const char* path) {
    RepairUtf8(doc);
    return doc->SaveFile(path);
}

} // namespace XmlAttributes
