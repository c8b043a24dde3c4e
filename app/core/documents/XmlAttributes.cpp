#include "XmlAttributes.h"

#include <tinyxml.h>

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace XmlAttributes {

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

void RepairDeclarations(TiXmlDocument* doc) {
    // The reader ends a declaration's value at the first quote of the kind it opened with, and the
    // writer always quotes with '"' and escapes nothing there.
    const auto unsafe = [](const char* value) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
            if (*p < 0x20 || std::strchr("\"<>?&", *p))
                return true;
        }
        return false;
    };
    for (TiXmlNode* node = doc->FirstChild(); node; node = node->NextSibling()) {
        const TiXmlDeclaration* d = node->ToDeclaration();
        if (d && (unsafe(d->Version()) || unsafe(d->Encoding()) || unsafe(d->Standalone())))
            node = doc->ReplaceChild(node, TiXmlDeclaration("1.0", "UTF-8", ""));
    }
}

void RepairUtf8(TiXmlNode* node) {
    std::string fixed;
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

int NestingDepth(const QByteArray& text, int stopAbove) {
    const char* p = text.constData();
    const char* const end = p + text.size();
    // Skips to the end of a construct that nests nothing; false when it is not closed.
    const auto skipPast = [&](const char* close) {
        const char* found = static_cast<const char*>(memmem(p, size_t(end - p), close, std::strlen(close)));
        p = found ? found + std::strlen(close) : end;
    };
    int depth = 0, deepest = 0;
    while (p < end && deepest <= stopAbove) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!open)
            break;
        p = open + 1;
        if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            skipPast("-->");
        } else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
            skipPast("]]>");
        } else if (p < end && (*p == '?' || *p == '!')) {
            skipPast(">");
        } else if (p < end && *p == '/') {
            --depth;
            skipPast(">");
        } else {
            // A start tag: to its '>' outside quoted values; "/>" closes it at once.
            char quote = 0;
            char last = 0;
            for (; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    break;
                } else if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                    last = *p;
                }
            }
            ++p;
            if (last != '/')
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

bool LoadDocument(TiXmlDocument* doc, const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        doc->Clear();
        return false;
    }
    return ParseDocument(doc, file.readAll());
}

bool ParseDocument(TiXmlDocument* doc, QByteArray text) {
    doc->Clear();
    if (NestingDepth(text, kMaxNesting) > kMaxNesting)
        return false;
    if (text.contains('\r')) {
        text.replace("\r\n", "\n");
        text.replace('\r', '\n');
    }
    // The XML reader steps over a whole UTF-8 sequence from its lead byte, which can take it up to three
    // bytes past the terminator of a text cut inside a sequence: keep those bytes ours and zero.
    text.append(QByteArray(4, '\0'));
    doc->Parse(text.constData(), nullptr, TIXML_ENCODING_UTF8);
    return !doc->Error();
}

bool SaveDocument(TiXmlDocument* doc, const char* path) {
    RepairDeclarations(doc);
    RepairUtf8(doc);
    TiXmlPrinter printer;
    doc->Accept(&printer);
    QSaveFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A write error of the last flush is seen only by flush itself, not by commit.
    const qint64 size = qint64(printer.Size());
    if (file.write(printer.CStr(), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace XmlAttributes
