// DataCenter: channel names, talk formats, PTZ presets and tours, and LAN search answers.
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "LockedLookup.h"

#include <cstring>

namespace {

using Lock = std::lock_guard<std::mutex>;

// Keeps talk formats, channel names, PTZ data and search answers in maps keyed by device id,
// channel key or maker number. Each kind has its own mutex, held only while its map is touched,
// and callers get copies rather than references into a map. These mutexes are not recursive, so a
// method that builds on another locking method must release its own lock first. For presets and
// tours a key that is present with nothing under it differs from a missing key, and the Has
// methods report just the key. Search answers are matched by address text, compared within the
// size of the address field, so a completely filled field needs no terminator.
bool SameAddress(const DeviceSearchResult& a, const char* address) {
    return std::strncmp(a.address, address, sizeof a.address) == 0;
}

// Index of the first answer with the address, or -1.
int FindAddress(const QList<DeviceSearchResult>& list, const char* address) {
    for (int i = 0; i < list.size(); ++i) {
        if (SameAddress(list[i], address))
            return i;
    }
    return -1;
}

} // namespace

// --- talk formats and channel names ---

int DataCenter::SetDeviceTalkAbility(int deviceId, const TalkAudioFormatList& formats) {
    Lock locker(m_talkMutex);
    m_talkFormats.insert(deviceId, formats);
    return 0;
}

// Falls back to the device's first format when none has the wanted encoding, still returning 0.
// With encodings 1 and 2 stored, asking for 5 yields the entry for 1, so a caller that needs an
// exact match must compare the encoding it gets back. Only a device without formats gives -1, and
// then the output stays untouched.
int DataCenter::GetTalkAudioFormat(int deviceId, int encoding, TalkAudioFormat* format) {
    Lock locker(m_talkMutex);
    auto it = m_talkFormats.constFind(deviceId);
    if (it == m_talkFormats.constEnd() || it->count <= 0)
        return -1;
    // The stored count comes from outside this method, so it is capped at the array's real length
    // before it bounds the loop.
    const int count = qMin(it->count, int(sizeof it->formats / sizeof it->formats[0]));
    for (int i = 0; i < count; ++i) {
        if (it->formats[i].encoding == encoding) {
            *format = it->formats[i];
            return 0;
        }
    }
    *format = it->formats[0];
    return 0;
}

int DataCenter::GetDeviceTalkAbility(int deviceId, TalkAudioFormatList* formats) {
    return CopyOutLocked(m_talkMutex, m_talkFormats, deviceId, formats) ? 0 : -1;
}

int DataCenter::SetDeviceChannelNames(int deviceId, const RQ_CHANNELNAME_CFG& names) {
    Lock locker(m_channelNameMutex);
    m_channelNames.insert(deviceId, names);
    return 0;
}

int DataCenter::GetDeviceChannelNames(int deviceId, RQ_CHANNELNAME_CFG* names) {
    return CopyOutLocked(m_channelNameMutex, m_channelNames, deviceId, names) ? 0 : -1;
}

QString DataCenter::GetChannelName(int deviceId, int index) {
    Lock locker(m_channelNameMutex);
    auto it = m_channelNames.constFind(deviceId);
    // The index is checked against the array length before the entry is read; an unknown device
    // and a bad index both give an empty string.
    if (it == m_channelNames.constEnd() || index < 0 || index >= int(sizeof it->entries / sizeof it->entries[0]))
        return QString();
    const char* name = it->entries[index].name;
    // strnlen stops at the end of the field, so a name that fills it without a terminator is still
    // read correctly.
    return QString::fromUtf8(name, int(strnlen(name, sizeof it->entries[index].name)));
}

// --- PTZ presets ---

void DataCenter::SetPresets(const QByteArray& key, const PtzPresetList& list) {
    {
        // This lock must end with its block, because AddOrUpdatePreset below takes the same mutex
        // and would otherwise deadlock. Entries are merged by preset number: a number that occurs
        // twice keeps its last point, and stored presets the list does not mention remain.
        Lock locker(m_presetMutex);
        m_presets[key]; // the key exists even for an empty list
    }
    // Clamps the count to the array, so a negative count stores nothing and one that is too large
    // cannot read past the points.
    const int count = qBound(0, list.count, int(kPtzMaxPresets));
    for (int i = 0; i < count; ++i)
        AddOrUpdatePreset(key, list.points[i]);
}

// Keeps preset numbers unique within a key: a known number is overwritten in place and keeps its
// position, a new one goes to the end.
void DataCenter::AddOrUpdatePreset(const QByteArray& key, const PtzPoint& point) {
    Lock locker(m_presetMutex);
    QList<PtzPoint>& presets = m_presets[key];
    for (PtzPoint& p : presets) {
        if (p.preset == point.preset) {
            p = point;
            return;
        }
    }
    presets.append(point);
}

void DataCenter::DeletePreset(const QByteArray& key, const PtzPoint& point) {
    Lock locker(m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    for (int i = 0; i < it->size(); ++i) {
        if (it->at(i).preset == point.preset) {
            it->removeAt(i);
            return;
        }
    }
}

// Works on the tours alone and leaves the preset list as it is; DeletePreset handles that under a
// different mutex. One preset may be visited several times, so every matching point in every tour
// of the key goes.
void DataCenter::DeletePresetFromTours(const QByteArray& key, const PtzPoint& point) {
    Lock locker(m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    for (QList<PtzPoint>& points : *it) {
        // Running backwards keeps the indexes still to be visited valid after a removal; going
        // forwards would skip the point that slides into the freed place.
        for (int i = points.size() - 1; i >= 0; --i) {
            if (points[i].preset == point.preset)
                points.removeAt(i);
        }
    }
}

bool DataCenter::FindPreset(const QByteArray& key, int preset, PtzPoint* point) {
    Lock locker(m_presetMutex);
    // value() returns an empty list for an unknown key without inserting it, so a lookup never
    // makes HasPresets true.
    for (const PtzPoint& p : m_presets.value(key)) {
        if (p.preset == preset) {
            *point = p;
            return true;
        }
    }
    return false;
}

// False means the key is missing and the output is untouched. A key with an empty list gives true
// and a count of 0.
bool DataCenter::GetPresets(const QByteArray& key, PtzPresetList* list) {
    Lock locker(m_presetMutex);
    auto it = m_presets.constFind(key);
    if (it == m_presets.constEnd())
        return false;
    list->count = qMin(it->size(), int(kPtzMaxPresets));
    for (int i = 0; i < list->count; ++i)
        list->points[i] = it->at(i);
    return true;
}

bool DataCenter::HasPresets(const QByteArray& key) {
    Lock locker(m_presetMutex);
    return m_presets.contains(key);
}

void DataCenter::ClearAllPresets() {
    Lock locker(m_presetMutex);
    m_presets.clear();
}

// --- PTZ tours ---

void DataCenter::AddTourPoint(const QByteArray& key, const PtzTourPoint& point) {
    Lock locker(m_tourMutex);
    m_tours[key][point.tour].append(point.point);
}

// An index of -1 removes the first point with the given preset number; an index within the list
// removes that position whatever its preset; any other index changes nothing.
void DataCenter::DeleteTourPoint(const QByteArray& key, const PtzTourPoint& point, int index) {
    Lock locker(m_tourMutex);
    auto tours = m_tours.find(key);
    if (tours == m_tours.end())
        return;
    auto tour = tours->find(point.tour);
    if (tour == tours->end())
        return;
    if (index == -1) {
        for (int i = 0; i < tour->size(); ++i) {
            if (tour->at(i).preset == point.point.preset) {
                tour->removeAt(i);
                return;
            }
        }
    } else if (index >= 0 && index < tour->size()) {
        tour->removeAt(index);
    }
}

// Replaces the key's tours completely. ClearTours and AddTourPoint each lock the tour mutex
// themselves, so it must not be held here around those calls.
void DataCenter::SetTours(const QByteArray& key, const PtzTourList& list) {
    ClearTours(key);
    // The minimum is taken while the count is still unsigned, so a huge value becomes the maximum
    // instead of turning negative in the conversion to int.
    const int tours = int(qMin(list.tourCount, uint32_t(kPtzMaxTours)));
    for (int n = 0; n < tours; ++n) {
        const PtzTour& tour = list.tours[n];
        const int points = qMin(int(tour.pointCount), int(kPtzMaxTourPoints));
        for (int m = 0; m < points; ++m) {
            PtzTourPoint p;
            p.tour = tour.tour;
            p.point = tour.points[m];
            AddTourPoint(key, p);
        }
    }
    // ClearTours removed the key and the loop added nothing, so the key is put back empty; without
    // this HasTours would answer false after an empty list was set.
    if (tours == 0) {
        Lock locker(m_tourMutex);
        m_tours[key];
    }
}

// Appends behind the points already counted in out, so the caller sets pointCount beforehand, to 0
// for a fresh result. An unknown key or tour leaves out unchanged, and points beyond the array's
// capacity are dropped.
void DataCenter::GetTourPoints(const QByteArray& key, int tour, PtzTour* out) {
    Lock locker(m_tourMutex);
    auto tours = m_tours.constFind(key);
    if (tours == m_tours.constEnd() || !tours->contains(uint16_t(tour)))
        return;
    for (const PtzPoint& p : tours->value(uint16_t(tour))) {
        if (out->pointCount >= kPtzMaxTourPoints)
            break;
        out->points[out->pointCount++] = p;
    }
}

// Unlike GetTourPoints, this overwrites the output and has no upper limit; an unknown key or tour
// gives an empty list and 0.
int DataCenter::GetTourPointList(const QByteArray& key, int tour, QList<PtzPoint>* points) {
    Lock locker(m_tourMutex);
    *points = m_tours.value(key).value(uint16_t(tour));
    return points->size();
}

// Removes one tour but keeps the key, so HasTours stays true even when it was the last one.
void DataCenter::ClearTour(const QByteArray& key, int tour) {
    Lock locker(m_tourMutex);
    auto tours = m_tours.find(key);
    if (tours != m_tours.end())
        tours->remove(uint16_t(tour));
}

void DataCenter::ClearTours(const QByteArray& key) {
    Lock locker(m_tourMutex);
    m_tours.remove(key);
}

bool DataCenter::HasTours(const QByteArray& key) {
    Lock locker(m_tourMutex);
    return m_tours.contains(key);
}

void DataCenter::ClearAllTours() {
    Lock locker(m_tourMutex);
    m_tours.clear();
}

int DataCenter::GetPtzRunState(const QByteArray& key, PtzRunState* state) {
    return CopyOutLocked(m_ptzRunMutex, m_ptzRunStates, key, state) ? 0 : -1;
}

int DataCenter::SetPtzRunState(const QByteArray& key, const PtzRunState& state) {
    Lock locker(m_ptzRunMutex);
    m_ptzRunStates.insert(key, state);
    return 0;
}

// --- LAN search answers ---

void DataCenter::ClearSearchResults() {
    Lock locker(m_searchMutex);
    m_searchResults.clear();
}

// Decides by maker number whether an answer is new, a repeat or already covered by another maker's
// list. By default a repeated address replaces the older answer in that maker's list, so the
// newest data wins.
void DataCenter::AddSearchResult(const DeviceSearchResult& result) {
    Lock locker(m_searchMutex);
    const char* address = result.address;
    switch (result.fac) {
    case 1:
        for (const auto& list : qAsConst(m_searchResults)) {
            if (FindAddress(list, address) >= 0)
                return;
        }
        m_searchResults[1].append(result);
        return;
    case 0:
        // Here the first answer for an address stays and repeats are ignored.
        if (FindAddress(m_searchResults.value(0), address) < 0)
            m_searchResults[0].append(result);
        return;
    case 3:
        // An address already listed under maker 11 is not listed again under maker 3; otherwise
        // maker 3 follows the default path.
        if (FindAddress(m_searchResults.value(11), address) >= 0)
            return;
        break;
    default:
        break;
    }
    QList<DeviceSearchResult>& list = m_searchResults[result.fac];
    const int at = FindAddress(list, address);
    if (at >= 0)
        list[at] = result;
    else
        list.append(result);
}

namespace {
// Each thread's position in the search-result walk: the index handed out last.
thread_local int t_searchIndex = 0;
} // namespace

// Starts the walk by resetting the thread's position. That position is one per thread, not one per
// maker, so a thread must finish one maker's walk before starting another.
int DataCenter::GetFirstSearchResult(DeviceSearchResult* result, int fac) {
    Lock locker(m_searchMutex);
    t_searchIndex = 0;
    auto it = m_searchResults.constFind(fac);
    if (it == m_searchResults.constEnd() || it->isEmpty())
        return -1;
    *result = it->first();
    return 0;
}

int DataCenter::GetNextSearchResult(DeviceSearchResult* result, int fac) {
    Lock locker(m_searchMutex);
    auto it = m_searchResults.constFind(fac);
    // The position moves only when a further answer exists, so calling again at the end keeps
    // returning -1. The size is checked on each call because the list may change between calls.
    if (it == m_searchResults.constEnd() || t_searchIndex + 1 >= it->size())
        return -1;
    *result = it->at(++t_searchIndex);
    return 0;
}

// Uses the address already in the device to find its answer, then fills in the identity,
// credentials, port and kind. Lists are searched in maker-number order and the first match wins;
// without a match the device is unchanged and -1 is returned.
int DataCenter::FillDeviceFromSearch(DEVICE_INFO* device) {
    Lock locker(m_searchMutex);
    for (const auto& list : qAsConst(m_searchResults)) {
        for (const DeviceSearchResult& r : list) {
            if (!SameAddress(r, device->Adress))
                continue;
            // Makes a terminated copy of a fixed-size field, since the field may be full and
            // CopyTextField is given a plain character pointer.
            const auto text = [](const char* field, size_t size) {
                return QByteArray(field, int(strnlen(field, size)));
            };
            CopyTextField(device->Adress, sizeof device->Adress, text(r.address, sizeof r.address).constData());
            CopyTextField(device->DevName, sizeof device->DevName, text(r.name, sizeof r.name).constData());
            CopyTextField(device->MAC, sizeof device->MAC, text(r.mac, sizeof r.mac).constData());
            CopyTextField(device->UserName, sizeof device->UserName, text(r.userName, sizeof r.userName).constData());
            CopyTextField(device->PassWord, sizeof device->PassWord, text(r.password, sizeof r.password).constData());
            device->Port = r.port;
            device->DevFac = r.fac;
            device->DevType = r.deviceKind;
            return 0;
        }
    }
    return -1;
}

// The result is input and output: its address selects the answer, which then overwrites the whole
// structure.
int DataCenter::GetSearchResultByAddress(DeviceSearchResult* result) {
    Lock locker(m_searchMutex);
    for (const auto& list : qAsConst(m_searchResults)) {
        const int at = FindAddress(list, result->address);
        if (at >= 0) {
            *result = list[at];
            return 0;
        }
    }
    return -1;
}

// Changes the first answer found under the old address and keeps its three forms in step: the
// address text, the port, and the raw network block that holds both again.
int DataCenter::UpdateSearchResultAddress(const char* oldAddress, RQ_NET_CONFIGURE settings) {
    // The new address is read from the 20 bytes of its field only.
    const QByteArray address(settings.address, int(strnlen(settings.address, sizeof settings.address)));
    Lock locker(m_searchMutex);
    for (auto& list : m_searchResults) {
        const int at = FindAddress(list, oldAddress);
        if (at < 0)
            continue;
        DeviceSearchResult& r = list[at];
        CopyTextField(r.address, sizeof r.address, address.constData());
        r.port = settings.port;
        uint8_t* net = r.netConfig.bytes;
        // The block is a plain byte array, so memcpy writes the port without relying on alignment.
        std::memcpy(net + 80, &settings.port, sizeof settings.port);
        const QList<QByteArray> parts = address.split('.');
        for (int i = 0; i < 4; ++i)
            net[64 + i] = uint8_t(i < parts.size() ? parts[i].toInt() : 0);
        return 0;
    }
    return -1;
}

int DataCenter::UpdateSearchResultNet(const char* address, const RQ_CONFIG_NET_COMMON& net) {
    Lock locker(m_searchMutex);
    for (auto& list : m_searchResults) {
        const int at = FindAddress(list, address);
        if (at < 0)
            continue;
        DeviceSearchResult& r = list[at];
        const uint8_t* ip = net.bytes + 64;
        const QByteArray dotted = QByteArray::number(ip[0]) + '.' + QByteArray::number(ip[1]) + '.' +
                                  QByteArray::number(ip[2]) + '.' + QByteArray::number(ip[3]);
        CopyTextField(r.address, sizeof r.address, dotted.constData());
        r.netConfig = net;
        return 0;
    }
    return -1;
}
