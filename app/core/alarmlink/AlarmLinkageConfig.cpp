/*
 * Holds alarm sources and per-type alarm settings in two maps and converts them to and from an XML
 * tree. Tables of member pointers drive both directions, so an attribute added to a table is read
 * and written alike. Load parses the file, clears the sources and fills the maps through ReadXml;
 * Save builds a new tree with WriteXml and hands it to SaveDocument. m_guard is told the result of
 * each load that has a path and is asked before each save. The source walk remembers a key instead
 * of an iterator, so it survives changes to the map.
 */
#include "AlarmLinkageConfig.h"

#include "AlarmType.h"
#include "XmlAttributes.h"

#include <tinyxml.h>

using namespace XmlAttributes;

namespace {

// The per-type elements, in the order they are read and written.
const struct {
    // The names are matched literally in the file, so changing their spelling would make existing
    // elements go unread without an error.
    int16_t type;
    const char* element;
} kTypeElements[] = {
    {AlarmTypeMotion, "MotionDetecet"},
    {AlarmTypeLost, "VideoLost"},
    {AlarmTypeSensor, "AlarmSensor"},
    {AlarmTypeShelter, "VideoShelter"},
};

// One numeric attribute of a record: a 16-bit field (written signed; reading keeps the low 16 bits
// of the number) or a 32-bit field (written signed or unsigned).
template <class Record> struct Attribute {
    const char* name;
    // Exactly one of the two member pointers is set, and a null narrow selects the wide field.
    // asUnsigned matters only for writing a wide field.
    int16_t Record::*narrow;
    int32_t Record::*wide;
    bool asUnsigned;
};

template <class Record> constexpr Attribute<Record> Narrow(const char* name, int16_t Record::*field) {
    return {name, field, nullptr, false};
}

// With asUnsigned a device id of -1 is written as 4294967295, and ReadInt turns that back into -1.
template <class Record> constexpr Attribute<Record> Wide(const char* name, int32_t Record::*field, bool asUnsigned) {
    return {name, nullptr, field, asUnsigned};
}

// The attributes of each record, in the order they are written and read.
const Attribute<AlarmLinkItem> kItemAttributes[] = {
    Narrow("AlarmRecord", &AlarmLinkItem::AlarmRecord), Narrow("TimeBefore", &AlarmLinkItem::TimeBefore),
    Narrow("TimeAfter", &AlarmLinkItem::TimeAfter),     Narrow("Emap", &AlarmLinkItem::Emap),
    Narrow("Capture", &AlarmLinkItem::Capture),         Narrow("Sound", &AlarmLinkItem::Sound),
};
// Each of these is required when reading: a Policy element lacking one makes the whole load return
// -401. A new attribute here would therefore reject files written before it existed.
const Attribute<AlarmLinkPolicy> kPolicyAttributes[] = {
    Wide("DevID", &AlarmLinkPolicy::deviceId, true),
    Narrow("Channel", &AlarmLinkPolicy::channel),
    Narrow("window", &AlarmLinkPolicy::window),
    Narrow("Prepoint", &AlarmLinkPolicy::preset),
    Wide("stayTime", &AlarmLinkPolicy::stayTime, false),
    Wide("Decoder", &AlarmLinkPolicy::decoder, true),
    Narrow("DecoderChanner", &AlarmLinkPolicy::decoderChannel),
};
// SoundPath is text and does not fit this table, so ReadAlarmSet and WriteXml handle it
// separately.
const Attribute<AlarmSetEntry> kAlarmSetAttributes[] = {
    Narrow("Enable", &AlarmSetEntry::Enable),
    Narrow("Sound", &AlarmSetEntry::Sound),
    Narrow("Capture", &AlarmSetEntry::Capture),
};

// Reads the table's attributes in order into the record; false at the first one missing (the
// fields read before it keep their new values).
template <class Record, size_t N>
bool ReadAttributes(const TiXmlElement* e, const Attribute<Record> (&table)[N], Record* record) {
    for (const Attribute<Record>& a : table) {
        int32_t value = 0;
        if (!ReadInt(e, a.name, &value))
            return false;
        // The cast keeps the low 16 bits: 65535 becomes -1 and 70000 becomes 4464.
        if (a.narrow)
            record->*a.narrow = int16_t(value);
        else
            record->*a.wide = value;
    }
    return true;
}

template <class Record, size_t N>
void WriteAttributes(TiXmlElement* e, const Attribute<Record> (&table)[N], const Record& record) {
    for (const Attribute<Record>& a : table) {
        if (a.narrow)
            SetInt(e, a.name, record.*a.narrow);
        else if (a.asUnsigned)
            SetUnsigned(e, a.name, record.*a.wide);
        else
            SetInt(e, a.name, record.*a.wide);
    }
}

// Reads an item's attributes and then its policies; false at the first attribute missing.
bool ReadItem(const TiXmlElement* e, AlarmLinkItem* item) {
    if (!ReadAttributes(e, kItemAttributes, item))
        return false;
    for (const TiXmlElement* p = e->FirstChildElement("Policy"); p; p = p->NextSiblingElement("Policy")) {
        // A fresh policy for each element keeps values from one policy out of the next. It joins
        // the item only when complete, so a failed read leaves just the policies before it.
        AlarmLinkPolicy policy;
        if (!ReadAttributes(p, kPolicyAttributes, &policy))
            return false;
        item->AddPolicy(policy);
    }
    return true;
}

int ReadSource(const TiXmlElement* e, AlarmLinkageConfig* config) {
    int32_t deviceId = 0, channel = 0, channelType = 0;
    if (!ReadInt(e, "DevID", &deviceId) || !ReadInt(e, "Channel", &channel) || !ReadInt(e, "ChannelType", &channelType))
        return -401;
    // The source is filed before its items are read, so it stays in the document even if one of
    // them fails. A second element with the same three numbers replaces the earlier source and its
    // items.
    AlarmSourceLink* source = config->AddSource(deviceId, int16_t(channel), int16_t(channelType));
    for (const auto& type : kTypeElements) {
        // Only the first element of each type is read. A missing one is no error and leaves the
        // source without an item of that type.
        const TiXmlElement* itemElement = e->FirstChildElement(type.element);
        if (itemElement && !ReadItem(itemElement, source->AddItem(type.type)))
            return -401;
    }
    return 0;
}

bool ReadAlarmSet(const TiXmlElement* e, AlarmSetEntry* entry) {
    if (!ReadAttributes(e, kAlarmSetAttributes, entry))
        return false;
    // The result is ignored because the path is optional; without the attribute the new entry
    // keeps its empty path.
    ReadText(e, "SoundPath", &entry->SoundPath, 255);
    return true;
}

TiXmlElement* AddChild(TiXmlNode* parent, const char* name) {
    // The parent takes ownership of the new element, so the returned pointer is borrowed and lives
    // as long as the tree.
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

void WriteItem(TiXmlElement* sourceElement, const char* name, const AlarmLinkItem& item) {
    TiXmlElement* e = AddChild(sourceElement, name);
    WriteAttributes(e, kItemAttributes, item);
    for (const AlarmLinkPolicy& policy : item.Policies())
        WriteAttributes(AddChild(e, "Policy"), kPolicyAttributes, policy);
}

} // namespace

int AlarmLinkageConfig::Load(const char* path) {
    if (!path)
        return -101;
    TiXmlDocument doc;
    // The file is parsed completely before anything is cleared, so an unreadable file leaves the
    // current document as it was.
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(path, -102);
        return -102;
    }
    // Only the sources are emptied. Alarm settings are replaced type by type as ReadXml meets
    // them, so a type the file does not list keeps its entry.
    ClearSources();
    const int result = ReadXml(doc);
    m_guard.NoteLoad(path, result);
    return result;
}

int AlarmLinkageConfig::Save(const char* path) {
    if (!path)
        return -101;
    // The guard learns whether the document holds anything and must be asked before SaveDocument
    // touches the file, as it may refuse the save.
    if (!m_guard.BeforeSave(path, !m_sources.empty() || !m_alarmSets.empty()))
        return -102;
    TiXmlDocument doc;
    WriteXml(&doc);
    return XmlAttributes::SaveDocument(&doc, path) ? 0 : -102;
}

int AlarmLinkageConfig::ReadXml(const TiXmlDocument& doc) {
    const TiXmlElement* root = doc.FirstChildElement("AlarmLink");
    if (!root)
        return -201;
    // Sources are added to those already present; Load clears them first, while a direct caller
    // has to do so itself if it wants a replacement.
    for (const TiXmlElement* e = root->FirstChildElement("AlarmDevice"); e; e = e->NextSiblingElement("AlarmDevice")) {
        if (ReadSource(e, this) != 0)
            return -401;
    }
    // The settings are optional, and they are reached only when all sources were read without
    // error.
    if (const TiXmlElement* set = root->FirstChildElement("AlarmSet")) {
        for (const auto& type : kTypeElements) {
            const TiXmlElement* e = set->FirstChildElement(type.element);
            if (e && !ReadAlarmSet(e, AddAlarmSet(type.type)))
                return -401;
        }
    }
    return 0;
}

int AlarmLinkageConfig::WriteXml(TiXmlDocument* doc) const {
    doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = AddChild(doc, "AlarmLink");
    // This element is written even when no type has an entry.
    TiXmlElement* set = AddChild(root, "AlarmSet");
    for (const auto& type : kTypeElements) {
        if (const AlarmSetEntry* entry = FindAlarmSet(type.type)) {
            TiXmlElement* e = AddChild(set, type.element);
            WriteAttributes(e, kAlarmSetAttributes, *entry);
            // SoundPath is a public field that can be set to any length, so the limit used for
            // reading is applied again here, without splitting a UTF-8 character.
            e->SetAttribute("SoundPath", Bounded(entry->SoundPath, 255).constData());
        }
    }
    // Map order makes the output order depend on the keys alone, not on the order in which sources
    // were added.
    for (const auto& filed : m_sources) {
        const AlarmSourceLink& source = *filed.second;
        TiXmlElement* e = AddChild(root, "AlarmDevice");
        SetUnsigned(e, "DevID", source.GetDeviceId());
        SetInt(e, "Channel", source.GetChannel());
        SetInt(e, "ChannelType", source.GetChannelType());
        for (const auto& type : kTypeElements) {
            if (const AlarmLinkItem* item = source.FindItem(type.type))
                WriteItem(e, type.element, *item);
        }
    }
    return 0;
}

int AlarmLinkageConfig::Assign(const AlarmLinkageConfig* other) {
    if (!other)
        return -1;
    // Without this check, clearing the sources would destroy the very records to be copied.
    if (other == this)
        return 0;
    ClearSources();
    ClearAlarmSets();
    for (const auto& filed : other->m_sources)
        InsertSource(filed.second->Clone());
    // The save guard and the cursor key are not copied: the guard's notes concern this document's
    // own file.
    m_alarmSets = other->m_alarmSets;
    return 0;
}

QByteArray AlarmLinkageConfig::SourceKey(int32_t deviceId, int16_t channel, int16_t channelType) {
    // The id is written unsigned, so device -1, channel 2, type 0 gives "4294967295:2:0". The keys
    // compare as text, which puts device 10 before device 2.
    return QByteArray::number(uint32_t(deviceId)) + ':' + QByteArray::number(channel) + ':' +
           QByteArray::number(channelType);
}

bool AlarmLinkageConfig::HasSource(int32_t deviceId, int16_t channel, int16_t channelType) const {
    return m_sources.count(SourceKey(deviceId, channel, channelType)) != 0;
}

AlarmSourceLink* AlarmLinkageConfig::FindSource(int32_t deviceId, int16_t channel, int16_t channelType) {
    auto it = m_sources.find(SourceKey(deviceId, channel, channelType));
    return it == m_sources.end() ? nullptr : it->second.get();
}

AlarmSourceLink* AlarmLinkageConfig::AddSource(int32_t deviceId, int16_t channel, int16_t channelType) {
    auto* source = new AlarmSourceLink(deviceId, channel, channelType);
    InsertSource(source);
    return source;
}

void AlarmLinkageConfig::InsertSource(AlarmSourceLink* source) {
    if (!source)
        return;
    // Ownership is taken first, so the record is freed even if building the key or the map node
    // throws.
    std::unique_ptr<AlarmSourceLink> owned(source);
    const QByteArray key = SourceKey(source->GetDeviceId(), source->GetChannel(), source->GetChannelType());
    // A record already filed under the key is deleted here, and pointers to it handed out earlier
    // become invalid.
    m_sources[key] = std::move(owned);
}

int AlarmLinkageConfig::RemoveSource(int32_t deviceId, int16_t channel, int16_t channelType) {
    return m_sources.erase(SourceKey(deviceId, channel, channelType)) ? 0 : -1;
}

int AlarmLinkageConfig::RemoveDevice(int32_t deviceId) {
    int changed = 0;
    for (auto it = m_sources.begin(); it != m_sources.end();) {
        if (it->second->GetDeviceId() == deviceId) {
            // erase returns the next iterator; advancing the erased one would be invalid.
            it = m_sources.erase(it);
            ++changed;
        } else {
            // The result adds removed sources and changed policies: one source of the device plus
            // two policies elsewhere that name it gives 3.
            changed += it->second->RemoveDevicePolicies(deviceId);
            ++it;
        }
    }
    return changed;
}

AlarmSourceLink* AlarmLinkageConfig::FirstSource() {
    m_cursorStarted = false;
    return NextSource();
}

AlarmSourceLink* AlarmLinkageConfig::NextSource() {
    // upper_bound finds the first key after the last one returned even if that record is gone. A
    // source added during the walk is visited only if its key sorts after the cursor.
    auto it = m_cursorStarted ? m_sources.upper_bound(m_cursorKey) : m_sources.begin();
    if (it == m_sources.end())
        return nullptr;
    m_cursorKey = it->first;
    m_cursorStarted = true;
    return it->second.get();
}

AlarmSetEntry* AlarmLinkageConfig::AddAlarmSet(int16_t alarmType) {
    // An existing entry is overwritten in place, so pointers to it stay valid but now see the
    // defaults.
    return &m_alarmSets.insert_or_assign(alarmType, AlarmSetEntry(alarmType)).first->second;
}

AlarmSetEntry* AlarmLinkageConfig::FindAlarmSet(int16_t alarmType) {
    auto it = m_alarmSets.find(alarmType);
    return it == m_alarmSets.end() ? nullptr : &it->second;
}

const AlarmSetEntry* AlarmLinkageConfig::FindAlarmSet(int16_t alarmType) const {
    auto it = m_alarmSets.find(alarmType);
    return it == m_alarmSets.end() ? nullptr : &it->second;
}
