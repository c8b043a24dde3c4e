// The live layout kept across runs in preview.xml of the user folder: written when the event loop
// ends, read once after the main window is shown.
#include "CMainWidget.h"

#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "ChannelDecodeInfo.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "PasswordCipher.h"
#include "RuntimeState.h"
#include "XMLMonitorScheme.h"
#include "XMLTask.h"
#include "XmlAttributes.h"

#include <tinyxml.h>

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cstring>

using namespace XmlAttributes;

namespace {
// The live grid's panes; a file may name no more.
constexpr int kLivePanes = 64;
// The longest decode password the decode settings hold, in bytes.
constexpr int kDecodePasswordBytes = 255;
// Window kind of a pane the operator opened as an ordinary live preview.
constexpr int kPreviewWindowKind = 1;

QString PreviewPath() {
    return DataCenter::GetInstance()->UserFolder() + QStringLiteral("/preview.xml");
}

bool RecoverPreviewOn() {
    return DataCenter::GetInstance()->GetSystemSettings().RecoverPreview;
}

// One pane as it goes into the file.
struct SavedPane {
    int wndNo = 0;
    int streamType = 0;
    int deviceId = 0;
    int channel = 0;
    int playStatus = 0;
};

// The pane's entry, or false when the pane is not saved: no record, not an ordinary live preview,
// or the second pane of a linked pair.
bool TakeSavedPane(int pane, SavedPane* saved) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    if (!record || record->m_nLiveGridKind != kPreviewWindowKind || (record->m_pLinked && !record->m_bLinked))
        return false;
    *saved = {pane, record->m_nStreamType, record->m_nDevID, record->m_nChannel, record->m_nPlayStatus};
    return true;
}

TiXmlElement* PaneElement(const SavedPane& pane) {
    ChannelDecodeInfo decode;
    const bool svac = DataCenter::GetInstance()->GetChannelDecodeInfo(pane.deviceId, pane.channel, &decode) == 0 &&
                      decode.supportSvac != 0;
    auto* wnd = new TiXmlElement("Wnd");
    SetInt(wnd, "WndNo", pane.wndNo);
    SetInt(wnd, "RealPlayType", pane.streamType);
    SetUnsigned(wnd, "DevID", pane.deviceId);
    SetInt(wnd, "ChannelNo", pane.channel);
    SetInt(wnd, "PlayStatus", pane.playStatus);
    SetInt(wnd, "ShowType", svac ? decode.showType : 0);
    SetInt(wnd, "supportSVAC", svac ? 1 : 0);
    SetInt(wnd, "ROI", svac && decode.roi ? 1 : 0);
    // The decode password is a secret: it is kept enciphered, marked as such for the reader.
    const QByteArray password = svac ? QByteArray(decode.decodePassword) : QByteArray();
    const QString stored = password.isEmpty() ? QString() : EncryptPassword(QString::fromUtf8(password));
    wnd->SetAttribute("DECPW", stored.toLatin1().constData());
    wnd->SetAttribute("DECPWEnc", "1");
    std::memset(decode.decodePassword, 0, sizeof decode.decodePassword);
    return wnd;
}

// The decode settings an element carries; false when one of the four is missing or the password
// cannot be read or held.
bool ReadDecodeInfo(const TiXmlElement* wnd, ChannelDecodeInfo* info) {
    int32_t showType = 0, roi = 0, svac = 0;
    const char* stored = wnd->Attribute("DECPW");
    if (!ReadInt(wnd, "ShowType", &showType) || !ReadInt(wnd, "ROI", &roi) || !ReadInt(wnd, "supportSVAC", &svac) ||
        !stored)
        return false;
    QByteArray password(stored);
    if (IntOr0(wnd, "DECPWEnc") == 1 && !password.isEmpty()) {
        QString plain;
        if (!DecryptPassword(QString::fromLatin1(password), &plain))
            return false;
        password = plain.toUtf8();
    }
    if (password.size() > kDecodePasswordBytes)
        return false;
    info->roi = roi != 0 ? 1 : 0;
    info->showType = showType;
    std::memcpy(info->decodePassword, password.constData(), size_t(password.size()));
    password.fill('\0');
    return true;
}

} // namespace

void CMainWidget::SavePreview() {
    if (!RecoverPreviewOn())
        return;
    if (!m_previewGuard.BeforeSave(PreviewPath().toUtf8(), true)) {
        qDebug() << "The live layout file could not be kept aside; it is left as it is";
        return;
    }
    RuntimeState* state = RuntimeState::GetInstance();
    const int count = state->m_nLiveWndCount.load();
    auto* preview = new TiXmlElement("preview");
    auto* monitor = new TiXmlElement("monitor");
    preview->LinkEndChild(monitor);
    SetInt(monitor, "ScreenNumber", count);
    const QByteArray task = state->GetRunningProjectName();
    const bool running = state->m_nMonitorProjectRunning.load() == 1 && !task.isEmpty();
    SetInt(monitor, "bProj", running ? 1 : 0);
    monitor->SetAttribute("ProjName", running ? task.constData() : "");
    for (int pane = 0; pane < std::min(count, kLivePanes); ++pane) {
        SavedPane saved;
        if (TakeSavedPane(pane, &saved))
            monitor->LinkEndChild(PaneElement(saved));
    }
    if (!SaveWithDeclaration(preview, PreviewPath().toUtf8()))
        qDebug() << "The live layout could not be saved";
}

void CMainWidget::RestorePreview() {
    if (!RecoverPreviewOn())
        return;
    TiXmlDocument doc;
    const QString path = PreviewPath();
    const bool parsed = LoadDocument(&doc, path.toUtf8().constData());
    const TiXmlElement* preview = doc.FirstChildElement("preview");
    const TiXmlElement* monitor = preview ? preview->FirstChildElement("monitor") : nullptr;
    int32_t count = 0;
    const bool read = parsed && monitor && ReadInt(monitor, "ScreenNumber", &count);
    m_previewGuard.NoteLoad(path.toUtf8(), read ? 0 : -102);
    if (m_previewGuard.Damaged())
        DocumentSaveGuard::TellUnreadable(path);
    if (!read)
        return;
    const char* projName = monitor->Attribute("ProjName");
    const QByteArray task = IntOr0(monitor, "bProj") != 0 && projName ? QByteArray(projName) : QByteArray();

    // A pane count the grid cannot show leaves the layout as it is.
    if (count > 0 && count <= kLivePanes && m_monitorOption)
        m_monitorOption->ChangeWndNum(count);
    DataCenter* store = DataCenter::GetInstance();
    QSet<int> waiting; // devices some pane waits for
    const int considered = std::min(count, kLivePanes);
    int seen = 0;
    for (const TiXmlElement* wnd = monitor->FirstChildElement(); wnd && seen < considered;
         wnd = wnd->NextSiblingElement(), ++seen) {
        int32_t status = 0, pane = 0, deviceId = 0, channel = 0, streamType = 0;
        if (!ReadInt(wnd, "PlayStatus", &status) || !ReadInt(wnd, "WndNo", &pane) ||
            !ReadInt(wnd, "DevID", &deviceId) || !ReadInt(wnd, "ChannelNo", &channel) ||
            !ReadInt(wnd, "RealPlayType", &streamType))
            continue;
        if (status != 1 || pane < 0 || pane >= kLivePanes)
            continue;
        DEVICE_INFO* device = store->GetDevice(deviceId);
        if (!device)
            continue;
        DataCenter::ReleaseDevice(device);
        ChannelDecodeInfo decode;
        if (ReadDecodeInfo(wnd, &decode)) {
            decode.deviceId = deviceId;
            decode.channel = channel;
            store->SetChannelDecodeInfo(deviceId, channel, decode);
            std::memset(decode.decodePassword, 0, sizeof decode.decodePassword);
        }
        if (LiveViewHandle::GetInstance()->RestoreVideo(deviceId, channel, streamType, pane))
            waiting.insert(deviceId);
    }
    // The devices the layout waits for are logged in ahead of the others, once each.
    for (int deviceId : waiting)
        LiveViewHandle::GetInstance()->LoginDevice(deviceId);

    if (task.isEmpty())
        return;
    XMLMonitorScheme* schemes = store->GetMonitorScheme();
    for (XMLTask* candidate = schemes->GetFirstTask(); candidate; candidate = schemes->GetNextTask()) {
        if (candidate->GetName() != task)
            continue;
        RunMonitorScheme(candidate, false);
        RuntimeState::GetInstance()->SetRunningProjectName(candidate->GetName());
        return;
    }
}
