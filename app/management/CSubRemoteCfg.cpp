/*
 * Lets the Configure library's panel, whose callbacks must return a finished result, work over a
 * command bus that answers later. A callback reaches ReadConfig or WriteConfig, which copy the
 * block and hand a posting function to PostAndWait. That posts the request and runs a local event
 * loop until Answer, called with the bus's result, wakes it through sig_exit. TellOutcome then
 * shows or clears the cause above the panel. SetDevice comes before any useful callback, since the
 * callbacks work on the device id it stores.
 */
#include "CSubRemoteCfg.h"

#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "Configure.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceAdapterTypes.h"
#include "DeviceRef.h"
#include "RequestBytes.h"

#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    setWindowTitle(QStringLiteral("CSubRemoteCfg"));
    resize(400, 300);
    setMinimumSize(300, 300);
    // The device configured, and why its last read or write failed, above the library's panel.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_labDevice = new QLabel(this);
    m_labDevice->setObjectName(QStringLiteral("m_labDevice"));
    m_labCause = new QLabel(this);
    m_labCause->setObjectName(QStringLiteral("m_labCause"));
    m_labCause->setWordWrap(true);
    m_labCause->hide();
    // Names and addresses as they were typed, never as markup.
    for (QLabel* label : {m_labDevice, m_labCause})
        label->setTextFormat(Qt::PlainText);
    m_panelArea = new QWidget(this);
    m_panelArea->setObjectName(QStringLiteral("m_panelArea"));
    column->addWidget(m_labDevice);
    column->addWidget(m_labCause);
    column->addWidget(m_panelArea, 1);
    Configure_Language(CInitLanguage::GetInstance()->GetLanguageFile());
    Configure_Init(m_panelArea);
    Configure_SetCallbackFunc(&CSubRemoteCfg::GetConfigCallback, &CSubRemoteCfg::SetConfigCallback, this);
}

CSubRemoteCfg::~CSubRemoteCfg() {
    // Runs before QWidget's own destructor deletes the child widgets, so the library is shut down
    // while its panel area still exists.
    Configure_UnInit();
}

void CSubRemoteCfg::SetDevice(long deviceId) {
    m_deviceId = deviceId;
    m_labCause->clear();
    m_labCause->hide();
    {
        // The block ends the life of the device reference before the refresh, during which the
        // library may call back for the same device. An unknown device shows its number instead of
        // a name.
        const DeviceRef device(DataCenter::GetInstance()->GetDevice(int(deviceId)));
        m_labDevice->setText(LanguageText("Dev.RemoteConfig") + QStringLiteral(": ") +
                             (device ? DeviceLogName(*device) : QString::number(deviceId)));
    }
    Configure_Refresh();
}

void CSubRemoteCfg::ShowConfigure(bool show) {
    setVisible(true);
    // Forces the layout now, so that the geometry read next is current even when the host has just
    // become visible.
    layout()->activate();
    // The library's panel covers the area below the device's name.
    QRect area = m_panelArea->geometry();
    Configure_MoveWindow(&area, show);
}

void CSubRemoteCfg::TellOutcome(int result) {
    if (result == 0) {
        m_labCause->clear();
        m_labCause->hide();
        return;
    }
    constexpr int kOnline = 2;
    const bool online = DataCenter::GetInstance()->GetDeviceStatus(int(m_deviceId)) == kOnline;
    m_labCause->setText(LanguageText(online ? "Tip.the device did not answer" : "Tip.the device is offline"));
    m_labCause->show();
}

int CSubRemoteCfg::GetConfigCallback(int command, int channel, void* input, void* output, void* user, int extra) {
    if (!user)
        return 0;
    return static_cast<CSubRemoteCfg*>(user)->ReadConfig(command, channel, input, output, extra);
}

int CSubRemoteCfg::SetConfigCallback(int command, int channel, void* input, void* user, int extra) {
    if (!user)
        return 0;
    return static_cast<CSubRemoteCfg*>(user)->WriteConfig(command, channel, input, extra);
}

int CSubRemoteCfg::ReadConfig(int command, int channel, void* input, void* output, int extra) {
    if (command == 0)
        return AnswerCounts(output);
    const int size = BlockBytes(command);
    if (size < 0)
        return -1;
    // The device writes the request's own bytes; the answer is taken from them while this read still
    // waits for it, so a later one reaches nobody.
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Create(Copy(input, size), size_t(size));
    const long device = m_deviceId;
    const int result = PostAndWait(
        [=] { return CConfigureHandle::GetInstance()->GetDevConfig(device, channel, command, bytes, extra); });
    // After a failure the library's buffer is left untouched.
    if (result == 0 && output)
        bytes->CopyAnswer(output, size_t(size));
    TellOutcome(result);
    return result;
}

int CSubRemoteCfg::WriteConfig(int command, int channel, void* input, int extra) {
    const int size = BlockBytes(command);
    if (size < 0)
        return -1;
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Create(Copy(input, size), 0);
    const long device = m_deviceId;
    const int result = PostAndWait(
        [=] { return CConfigureHandle::GetInstance()->SetDevConfig(device, channel, command, bytes, extra); });
    TellOutcome(result);
    return result;
}

int CSubRemoteCfg::BlockBytes(int command) {
    return command == kConfigureBlockCommand ? kConfigureBlockBytes : -1;
}

std::vector<uint8_t> CSubRemoteCfg::Copy(const void* from, int size) {
    if (!from || size <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(from);
    return std::vector<uint8_t>(bytes, bytes + size);
}

int CSubRemoteCfg::AnswerCounts(void* output) const {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(int(m_deviceId));
    if (!device)
        return -1;
    LoginDeviceInfo counts{};
    counts.totalChannels = device->TotalChannel;
    counts.alarmInputs = device->AlarmChannel;
    counts.alarmOutputs = device->AlarmOutChannel;
    counts.audioChannels = device->AudioChannel;
    counts.ipChannels = device->DigitChannel;
    counts.callerBytes[0] = device->CallerByte0;
    counts.callerBytes[1] = device->CallerByte1;
    // A record obtained from GetDevice has to be given back; the counts are already in the local
    // copy by now.
    DataCenter::ReleaseDevice(device);
    if (output)
        std::memcpy(output, &counts, sizeof counts);
    return 0;
}

template <class Post> int CSubRemoteCfg::PostAndWait(Post post) {
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // One request at a time; after the bus has stopped nothing is asked any more.
        if (m_waiting || m_busStopped)
            return -1;
        m_waiting = true;
        // The request id is known only when post returns, but its answer may come sooner. While
        // this is set, Answer keeps results in m_early by id: if 7 is answered before post returns
        // 7, the lookup below finds it and the loop is not started.
        m_posting = true;
        m_answered = false;
        m_early.clear();
    }
    // Called without the lock, because Answer needs the same lock on the poll thread.
    const int id = post();
    QEventLoop loop;
    // Connected before the state is checked. A sig_exit sent from the poll thread after the check
    // is queued for this thread and ends the loop as soon as it runs, so the wake-up is not lost.
    connect(this, &CSubRemoteCfg::sig_exit, &loop, &QEventLoop::quit);
    bool answered;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_posting = false;
        m_pendingId = id;
        const auto early = m_early.find(id);
        if (early != m_early.end()) {
            m_result = early->second;
            m_answered = true;
        }
        m_early.clear();
        answered = m_answered || m_busStopped;
    }
    if (!answered)
        loop.exec();
    std::lock_guard<std::mutex> locker(m_mutex);
    m_waiting = false;
    m_pendingId = 0;
    return m_answered ? m_result : -1;
}

void CSubRemoteCfg::Answer(int requestId, int result) {
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (m_posting) {
            m_early[requestId] = result;
            return;
        }
        // Late answers of an abandoned request, repeated ones and those with another id are
        // dropped, so the first matching result stands.
        if (!m_waiting || m_answered || requestId != m_pendingId)
            return;
        m_result = result;
        m_answered = true;
    }
    emit sig_exit();
}

void CSubRemoteCfg::OnGetConfigResult(int requestId, int /*command*/, intptr_t /*output*/, int result) {
    Answer(requestId, result);
}

void CSubRemoteCfg::OnSetConfigResult(int requestId, int /*command*/, intptr_t /*output*/, int result) {
    Answer(requestId, result);
}

// Nothing here clears the flag again, so later requests are refused with -1 and a running wait is
// woken without a result.
void CSubRemoteCfg::BusStopped() {
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_busStopped = true;
    }
    emit sig_exit();
}

bool CSubRemoteCfg::IsWaiting() const {
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_waiting;
}
