#pragma once

#include <QByteArray>

#include <cstdint>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

// Attribute access shared by the XML documents: numbers are decimal 32-bit signed (unsigned texts
// wrap), texts are cut to their field width at a character boundary.
namespace XmlAttributes {

bool ReadInt(const TiXmlElement* e, const char* name, int32_t* value);
// The number, or 0 when the attribute is absent.
int32_t IntOr0(const TiXmlElement* e, const char* name);
bool ReadText(const TiXmlElement* e, const char* name, QByteArray* value, int maxBytes);
void SetInt(TiXmlElement* e, const char* name, int32_t value);
void SetUnsigned(TiXmlElement* e, const char* name, int32_t value);
// Cuts a UTF-8 text to at most maxBytes without splitting a character.
QByteArray Bounded(const QByteArray& text, int maxBytes);
// Elements nested deeper than this make a file a parse error: the parser, the printer and the
// document's destructor all descend recursively, so deeper input would exhaust the stack.
const int kMaxNesting = 256;

// The deepest element nesting of an XML text, counting no further than stopAbove + 1.
int NestingDepth(const QByteArray& text, int stopAbove);
// Reads the file at path into doc (line ends normalised as TinyXML's own file reader does);
// false when the file is missing, nested deeper than kMaxNesting or does not parse.
bool LoadDocument(TiXmlDocument* doc, const char* path);
// The same for a text already read.
bool ParseDocument(TiXmlDocument* doc, QByteArray text);
// Writes a document with the standard declaration and the given root; false when writing fails.
bool SaveWithDeclaration(TiXmlElement* root, const QByteArray& path);
// Replaces every malformed UTF-8 sequence in the names, attribute values and texts below node with
// U+FFFD. A stray lead byte written just before a closing quote or '<' would swallow it when the
// file is read back, so a document read from a damaged file could otherwise be saved unreadable.
void RepairUtf8(TiXmlNode* node);
// Replaces a declaration whose version, encoding or standalone value holds a quote, '<', '>', '?',
// '&' or a control character (a damaged file's declaration can swallow the whole document into one
// value) with the standard one, which the writer can print so that it reads back.
void RepairDeclarations(TiXmlDocument* doc);
// Writes doc to path after RepairDeclarations and RepairUtf8, through a temporary file in the same folder that is
// flushed and renamed over the old file, so a failed save leaves the old file whole. False when
// writing fails.
bool SaveDocument(TiXmlDocument* doc, const char* path);

} // namespace XmlAttributes
