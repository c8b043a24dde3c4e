/*
 * Carries out routed requests against devices through the adapter of each device's maker: PTZ
 * commands, configuration blocks, decoder settings, network changes, clock setting and LAN
 * searches. A request is dispatched by its code to a handler, which usually reaches the adapter
 * through CallAdapter and replies only after the device has accepted the call. A handler that
 * returns -1 has sent no reply itself. Some PTZ commands for a device that is not logged in are
 * parked behind a login request and replayed when its response arrives. LAN searches run on
 * threads of their own, sharing slots that m_searchMutex and m_searchEnded guard.
 */
#include "CConfigureMdl.h"

#include "CMyThread.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DecoderConfigBlocks.h"
#include "DeviceNetworkRecords.h"
#include "DeviceRef.h"
#include "NetSdkInterface.h"
#include "RequestBytes.h"
#include "SdkRegistry.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kConfigTimeoutMs = 1000;
// Cast to QThread::Priority when a search starts, where 7 is InheritPriority: the search thread
// runs at the priority of the thread that starts it.
constexpr int kSearchThreadPriority = 7;
constexpr int kOverLanTimeoutMs = 10000;

// Makers whose LAN searches wait for others: 3 after 11, 5 after 0, 1 after 5.
constexpr int kFacFirst = 0;
constexpr int kFacAfterFive = 1;
constexpr int kFacAfterEleven = 3;
constexpr int kFacAfterFirst = 5;
constexpr int kFacEleven = 11;

// Goes through memcpy because a field inside a byte block need not be aligned for an int32_t. The
// bytes are stored in the machine's own order.
void PutInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

int32_t GetInt(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Copies NUL-terminated text into a field of size bytes, cut to size - 1 and terminated.
void PutText(uint8_t* field, size_t size, const char* text, size_t textSize) {
    // The source need not be terminated within textSize, since strnlen stops there. The field must
    // have at least one byte, or size - 1 would wrap round. With a field of 32 bytes, a text of 40
    // characters keeps its first 31 and a final NUL.
    const size_t n = std::min(strnlen(text, textSize), size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
}

// The run mode a PTZ command leaves behind; -1 for commands that leave the run state alone.
int RunModeAfter(int command, bool stop) {
    switch (command) {
    // Only the cruise command looks at stop: it leaves mode 3 when started and 0 when stopped. The
    // other commands imply their mode by themselves.
    case PtzRunCruise:
        return stop ? 0 : 3;
    case PtzAutoPanStop:
    case PtzFunction45:
    case PtzTrackStop:
        return 0;
    case PtzAutoPanStart:
        return 4;
    case PtzFunction44:
        return 1;
    case PtzTrackRun:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// Without a registry passed in, the shared instance is used. Each slot gets one thread for the
// module's whole life, and that thread is handed the slot's address, so the slots must not move
// afterwards.
CConfigureMdl::CConfigureMdl(CProcessBase* router, SdkRegistry* registry)
    : CProcessBase(router, false), m_registry(registry ? registry : SdkRegistry::GetInstance()) {
    for (SearchSlot& slot : m_slots) {
        slot.module = this;
        slot.thread = new CMyThread();
        slot.thread->SetThreadFunc(&CConfigureMdl::SearchThread, &slot);
    }
}

// TearDown comes after Stop because it deletes the slot threads, which a search request handled
// later would still use.
CConfigureMdl::~CConfigureMdl() {
    Stop(-1);
    TearDown();
}

// Blocks until each running search has returned, since SearchThread works on the slot and on this
// module until its end. The thread pointers are null afterwards, so no search may be started any
// more.
void CConfigureMdl::TearDown() {
    for (SearchSlot& slot : m_slots) {
        slot.thread->wait();
        delete slot.thread;
        slot.thread = nullptr;
    }
}

// Runs call at once on the caller's thread, which is why handlers may capture their locals by
// reference. False stands for an unknown device, a missing login where one is needed, a maker
// without an adapter, or a refusal by the adapter; callers cannot tell these apart. Without
// needLogin the handle is not checked and the maker is the one now in the device record.
bool CConfigureMdl::CallAdapter(int deviceId, bool needLogin, const AdapterCall& call) const {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device || (needLogin && device->LoginHandle == 0))
        return false;
    // A call with the login handle goes to the adapter the handle belongs to, which an edit of the
    // device's maker does not change until the device is logged in again.
    const int maker = needLogin ? device->LoginMaker() : device->DevFac;
    NetSdkInterface* adapter = m_registry->GetNetSdk(maker);
    if (!adapter)
        return false;
    // What the call needs of the program is read before it: a call left behind at the end touches
    // only its device record (kept by its reference), its adapter and the handler's stack.
    DeviceCallWatch::Mark mark(DeviceCalls(), maker,
                               QStringLiteral("configuration call of %1").arg(DeviceLogName(*device)));
    return call(*adapter, *device);
}

// Answers with a copy whose param5 is cleared, so the reply no longer names the request's bytes.
// The request itself stays unchanged.
void CConfigureMdl::ReplyWithoutBuffer(const RoutedMessage& request, int result) {
    RoutedMessage answered = request;
    answered.message.param5 = 0;
    SendReply(answered, result);
}

// A handler returns 0 when it has replied, or when it has parked the request for a later reply. It
// returns -1 before any reply went out, so the caller still has to answer.
int CConfigureMdl::DealWithOneRequest(const RoutedMessage& request) {
    switch (request.message.code) {
    case kCodeReadPresets:
    case kCodeSetPreset:
    case kCodeDeletePreset:
    case kCodeReadTours:
    case kCodeAddTourPoint:
    case kCodeDeleteTourPoint:
    case kCodeClearTour:
        return HandlePtzSetup(request);
    case kCodePtzDirection:
    case kCodePtzLens:
        return HandlePtzMove(request);
    case kCodePtzOther:
        return HandlePtzOther(request, false);
    case kCodeGetConfig:
        return HandleGetConfig(request);
    case kCodeSetConfig:
        return HandleSetConfig(request);
    case kCodeGetChannelNames:
        return HandleGetChannelNames(request);
    case kCodeSetChannelNames:
        return HandleSetChannelNames(request);
    case kCodeGetDigitalTour:
        return HandleGetDigitalTour(request);
    case kCodeSetDigitalTour:
        return HandleSetDigitalTour(request);
    case kCodeDecoderOutput:
        return HandleDecoderOutput(request);
    case kCodeScreenDivision:
        return HandleScreenDivision(request);
    case kCodeDecoderChannel:
        return HandleDecoderChannel(request);
    case kCodeAlarmOutput:
        return HandleAlarmOutput(request);
    case kCodeNetworkByLogin:
        return HandleNetworkByLogin(request);
    case kCodeNetworkOverLan:
        return HandleNetworkOverLan(request);
    default:
        return -1; // 272 (nothing sends it) and codes without a handler
    }
}

// Notifies get no reply, so failures of these two actions are not reported here. SearchLan can
// hold this call for as long as the searches it waits for take.
int CConfigureMdl::DealWithNotify(const RoutedMessage& notify) {
    if (notify.message.code == kCodeSyncTime)
        SyncDeviceTime(notify.message.deviceId);
    else if (notify.message.code == kCodeSearchLan)
        SearchLan();
    return 0;
}

// Picks up the request that ParkBehindLogin left, found by the link id that the login request
// carried. Login responses with no parked request behind them are ignored.
int CConfigureMdl::DealWithResponse(const RoutedMessage& response, const RoutedMessage& request) {
    if (response.message.code != kCodeLoginDevice)
        return 0;
    RoutedMessage parked;
    if (TakeParkedRequest(request.message.linkId, &parked) != 0)
        return 0;
    const int login = response.message.result;
    // Results 0 and 1 both count as logged in. After any other result the parked request is
    // answered with -1 and the device is not called.
    if (login != 0 && login != 1) {
        SendReply(parked, -1);
        return 0;
    }
    if (parked.message.code != kCodePtzOther)
        return 0;
    // The replay flag skips the status check, so a device whose status still reads 0 is not sent
    // through another login. Since this runs outside the normal dispatch, a failure has to be
    // answered here; a success was already answered by HandlePtzOther.
    const int result = HandlePtzOther(parked, true);
    if (result != 0)
        SendReply(parked, result);
    return 0;
}

// ---- PTZ ----

int CConfigureMdl::HandlePtzSetup(const RoutedMessage& request) {
    // The switch only prepares the work: the PTZ command, its parameters, an optional extra block,
    // and mirror, which repeats the change in the DataCenter. One common call follows, so a new
    // code needs just a case that fills these in.
    const CommandMessage& m = request.message;
    DataCenter* store = DataCenter::GetInstance();
    const QByteArray key = DataCenter::ChannelKey(m.deviceId, m.param1);

    PtzControlParam param{};
    int command = 0;
    void* extra = nullptr;
    // Captures the locals of this call by reference, so it must run before the handler returns.
    std::function<void()> mirror;
    PtzPoint preset{};
    PtzTourPoint tourPoint;
    std::unique_ptr<PtzPresetList> presets;
    std::unique_ptr<PtzTourList> tours;

    switch (m.code) {
    case kCodeReadPresets:
        command = PtzReadPresets;
        param.reserved21[0] = 1;
        // The list is handed to the adapter as the extra block and is copied to the store by
        // mirror, so it has to live until both are done.
        presets = std::make_unique<PtzPresetList>();
        extra = presets.get();
        mirror = [&] { store->SetPresets(key, *presets); };
        break;
    case kCodeSetPreset:
        command = PtzSetPreset;
        param.value1 = m.param7;
        // The preset block holds single bytes while value1 carries the full int, so the numbers
        // must lie within 0 to 255 for the stored preset to match the one sent to the device.
        preset.channel = uint8_t(m.param1);
        preset.preset = uint8_t(m.param7);
        preset.speed = uint8_t(m.param2);
        preset.stay = uint8_t(m.param3);
        PutText(reinterpret_cast<uint8_t*>(preset.name), sizeof preset.name, m.text, sizeof m.text);
        extra = &preset;
        mirror = [&] { store->AddOrUpdatePreset(key, preset); };
        break;
    case kCodeDeletePreset:
        command = PtzClearPreset;
        param.value1 = m.param7;
        preset.preset = uint8_t(m.param7);
        // The preset is also taken out of the stored tours, which would otherwise keep points that
        // lead to a preset no longer there.
        mirror = [&] {
            store->DeletePreset(key, preset);
            store->DeletePresetFromTours(key, preset);
        };
        break;
    case kCodeReadTours:
        command = PtzReadTours;
        param.reserved21[0] = 1;
        tours = std::make_unique<PtzTourList>();
        extra = tours.get();
        mirror = [&] { store->SetTours(key, *tours); };
        break;
    case kCodeAddTourPoint:
        command = PtzAddCruisePoint;
        param.value0 = m.param2;
        param.value1 = m.param3;
        param.value2 = m.param7;
        param.reserved12 = m.param8;
        param.reserved16 = m.param9;
        tourPoint.channel = uint16_t(m.param1);
        tourPoint.tour = uint16_t(m.param2);
        tourPoint.point.index = uint8_t(m.param9);
        tourPoint.point.preset = uint8_t(m.param3);
        tourPoint.point.speed = uint8_t(m.param8);
        tourPoint.point.stay = uint8_t(m.param7);
        mirror = [&] { store->AddTourPoint(key, tourPoint); };
        break;
    case kCodeDeleteTourPoint:
        command = PtzDeleteCruisePoint;
        param.value0 = m.param2;
        param.value1 = m.param3;
        param.reserved16 = m.param9;
        tourPoint.channel = uint16_t(m.param1);
        tourPoint.tour = uint16_t(m.param2);
        tourPoint.point.preset = uint8_t(m.param3);
        mirror = [&] { store->DeleteTourPoint(key, tourPoint, -1); };
        break;
    default: // kCodeClearTour
        command = PtzClearCruise;
        param.value0 = m.param2;
        mirror = [&] { store->ClearTour(key, m.param2); };
        break;
    }
    if (!CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SendPtzCtrl(device.LoginHandle, m.param1, command, &param, extra, 1, uint8_t(0));
        }))
        return -1;
    // Runs only after the device has accepted the command, so a refusal leaves the stored presets
    // and tours as they were. It comes before the reply so that a requester who reads the store on
    // receiving it finds the new state.
    mirror();
    SendReply(request, 0);
    return 0;
}

int CConfigureMdl::HandlePtzMove(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // Pan and tilt carry the speed twice; zoom, focus and iris once.
    PtzControlParam param{};
    // A nonzero param8 marks the release of the button and becomes the stop flag; the speed is
    // sent in both cases.
    param.value1 = m.param3;
    param.stop = uint8_t(m.param8);
    if (m.code == kCodePtzDirection)
        param.value0 = m.param3;
    // One line per press: the release that follows it writes none.
    if (!CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SendPtzCtrl(device.LoginHandle, m.param1, m.param2, &param, nullptr, 0, uint8_t(0));
        })) {
        // Channels count from 0 in messages and from 1 in the log, so channel 0 is logged as 1.
        qDebug().noquote() << QStringLiteral("PTZ move %1 %2 refused: %3 channel %4")
                                  .arg(m.param2)
                                  .arg(m.param8 ? "stop" : "start")
                                  .arg(DeviceLogName(m.deviceId))
                                  .arg(m.param1 + 1);
        return -1;
    }
    if (!m.param8)
        qDebug().noquote() << QStringLiteral("PTZ move %1: %2 channel %3")
                                  .arg(m.param2)
                                  .arg(DeviceLogName(m.deviceId))
                                  .arg(m.param1 + 1);
    SendReply(request, 0);
    return 0;
}

// Sends a login request built from the waiting one, so it carries the same device id. The link id
// returned by ParkRequest ties the two together for DealWithResponse.
void CConfigureMdl::ParkBehindLogin(const RoutedMessage& request) {
    RoutedMessage login;
    login.message = request.message;
    login.message.code = kCodeLoginDevice;
    login.message.kind = kMessageRequest;
    // Parking comes before sending: a login response that arrived first would find nothing parked
    // under its link id.
    login.message.linkId = ParkRequest(request);
    login.source = kModuleConfigure;
    login.destination = kModuleLoginDevice;
    SendToModule(login, nullptr);
}

int CConfigureMdl::HandlePtzOther(const RoutedMessage& request, bool replay) {
    const CommandMessage& m = request.message;
    DataCenter* store = DataCenter::GetInstance();
    // Status 0 is handled as not logged in. The 0 returned here means that the reply is still to
    // come, from the replay or from a failed login.
    if (!replay && store->GetDeviceStatus(m.deviceId) == 0) {
        ParkBehindLogin(request);
        return 0;
    }
    PtzControlParam param{};
    const int command = m.param2;
    // The argument in param3 goes to a different field by command: a preset number to value1, the
    // others listed here to value0. Commands outside these branches are sent with an all-zero
    // parameter block.
    if (command == PtzGotoPreset) {
        param.value1 = m.param3;
    } else if (command == PtzRunCruise) {
        param.value0 = m.param3;
        param.stop = uint8_t(m.param8);
    } else if ((command >= PtzFunction42 && command <= PtzTrackStop) || command == PtzAuxOn || command == PtzAuxOff) {
        param.value0 = m.param3;
    }
    if (!CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SendPtzCtrl(device.LoginHandle, m.param1, command, &param, nullptr, 0, uint8_t(0));
        })) {
        qDebug().noquote() << QStringLiteral("PTZ command %1 refused: %2 channel %3")
                                  .arg(command)
                                  .arg(DeviceLogName(m.deviceId))
                                  .arg(m.param1 + 1);
        return -1;
    }
    // A cruise command with param8 of 0 stores mode 3, and the same command with param8 of 1
    // stores mode 0. A result of -1, as for going to a preset, leaves the stored state untouched.
    const int mode = RunModeAfter(command, m.param8 != 0);
    if (mode >= 0) {
        const QByteArray key = DataCenter::ChannelKey(m.deviceId, m.param1);
        PtzRunState state;
        // The state is read first so that its other fields survive when only the mode is replaced.
        store->GetPtzRunState(key, &state);
        state.mode = mode;
        store->SetPtzRunState(key, state);
    }
    SendReply(request, 0);
    return 0;
}

// ---- device configuration ----

int CConfigureMdl::HandleGetConfig(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // The device reads and writes the request's own bytes, held here while it answers: a caller that
    // stops waiting meanwhile loses nothing to it. A caller that has stopped already gets no call made.
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Find(m.param5);
    if (!bytes || !CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_GetDevConfig(device.LoginHandle, m.param7, m.param2, bytes->Input(), bytes->Room(),
                                             kConfigTimeoutMs, m.param1, false);
        }))
        return -1;
    // Marks the whole answer, from offset 0 to its full length, as what the caller may take over.
    // It precedes the reply, which is what tells the caller to look.
    bytes->Answered(0, bytes->AnswerBytes());
    SendReply(request, 0);
    return 0;
}

int CConfigureMdl::HandleSetConfig(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // The shared pointer keeps the bytes alive while the adapter reads them, even if the caller
    // stops waiting. If they are gone already, the device is not called.
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Find(m.param5);
    if (!bytes || !CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SetDevConfig(device.LoginHandle, m.param7, m.param2, bytes->Input(), m.param1, false);
        }))
        return -1;
    ReplyWithoutBuffer(request, 0);
    return 0;
}

int CConfigureMdl::HandleGetChannelNames(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // The adapter fills a local block that is stored only on success, so a failed read does not
    // overwrite the names already stored.
    RQ_CHANNELNAME_CFG names{};
    if (!CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_GetDevConfig(device.LoginHandle, DevConfigChannelNames, -1, nullptr, &names,
                                             kConfigTimeoutMs, 0, false);
        }))
        return -1;
    DataCenter::GetInstance()->SetDeviceChannelNames(m.deviceId, names);
    SendReply(request, 0);
    return 0;
}

int CConfigureMdl::HandleSetChannelNames(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    RQ_CHANNELNAME_CFG names{};
    // Without stored names there is nothing to write: an empty block would erase the device's.
    if (DataCenter::GetInstance()->GetDeviceChannelNames(m.deviceId, &names) != 0)
        return -1;
    if (!CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SetDevConfig(device.LoginHandle, DevConfigChannelNames, -1, &names, 0, false);
        }))
        return -1;
    ReplyWithoutBuffer(request, 0);
    return 0;
}

int CConfigureMdl::HandleGetDigitalTour(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Find(m.param5);
    // An entry index names one of the block's entries; a negative one asks for the whole block.
    if (!bytes || bytes->RoomBytes() < DigitalTourBlock::kBytes || m.param7 >= DigitalTourBlock::kEntries)
        return -1;
    // Starts as the range of the whole block, which fits a negative index; an indexed read narrows
    // it to one entry inside the lambda.
    size_t at = 0, length = DigitalTourBlock::kBytes;
    if (!CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            if (m.param7 < 0)
                return adapter.Korv_GetDevConfig(device.LoginHandle, DigitalTourBlock::kCommand, m.param7, nullptr,
                                                 bytes->Room(), kConfigTimeoutMs, 0, false);
            // An indexed read goes into a scratch block first, and just the one entry is copied to
            // the same offset in the caller's room. For index 2 that is kEntryBytes bytes at
            // EntryOffset(2); the other entries of the room are not written. The size check above
            // ensures that the entry fits.
            std::vector<uint8_t> block(DigitalTourBlock::kBytes);
            if (!adapter.Korv_GetDevConfig(device.LoginHandle, DigitalTourBlock::kCommand, m.param7, nullptr,
                                           block.data(), kConfigTimeoutMs, 0, false))
                return false;
            at = DigitalTourBlock::EntryOffset(m.param7);
            length = DigitalTourBlock::kEntryBytes;
            std::memcpy(bytes->Room() + at, block.data() + at, length);
            return true;
        }))
        return -1;
    // The caller takes the entry read, or the whole block, into its own.
    bytes->Answered(at, length);
    SendReply(request, 1);
    return 0;
}

int CConfigureMdl::HandleSetDigitalTour(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Find(m.param5);
    // The adapter receives a pointer without a length, so a block shorter than kBytes has to be
    // refused before the call.
    if (!bytes || bytes->InputBytes() < DigitalTourBlock::kBytes ||
        !CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_SetDevConfig(device.LoginHandle, DigitalTourBlock::kCommand, m.param7, bytes->Input(),
                                             0, false);
        }))
        return -1;
    SendReply(request, 1);
    return 0;
}

int CConfigureMdl::HandleDecoderOutput(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // The message's device is the decoder, param7 its output, param8 the camera's device id and
    // param9 the camera's channel. The output is checked first because it becomes an offset into
    // the block.
    const int output = m.param7;
    if (output < 0 || output >= DigitalTourBlock::kEntries)
        return -1;
    // Held for the whole call, since the lambda reads the camera's name, address and login from
    // this record while the decoder is being accessed.
    DeviceRef camera(DataCenter::GetInstance()->GetDevice(m.param8));
    if (!camera || !CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& decoder) {
            namespace T = DigitalTourBlock;
            std::vector<uint8_t> block(T::kBytes);
            // The block is read from the decoder before it is changed, so fields not set below go
            // back with the values the decoder had. If the read fails nothing is written.
            if (!adapter.Korv_GetDevConfig(decoder.LoginHandle, T::kCommand, output, nullptr, block.data(),
                                           kConfigTimeoutMs, 0, false))
                return false;
            uint8_t* entry = block.data() + T::EntryOffset(output);
            PutInt(entry + T::kEnable, 1);
            PutInt(entry + T::kField8, 0);
            PutInt(entry + T::kField16, 0);
            PutInt(entry + T::kField56, 1);
            // The source's name follows the camera, as a source added on the TV-wall page is named.
            std::memset(entry + T::kName, 0, T::kNameBytes);
            CopyTextField(reinterpret_cast<char*>(entry + T::kName), T::kNameBytes,
                          DeviceChannelTitle(*camera, m.param9));
            PutText(entry + T::kAddress, T::kAddressBytes, camera->Adress, sizeof camera->Adress);
            PutInt(entry + T::kPort, camera->Port);
            PutText(entry + T::kUserName, T::kNameBytes, camera->UserName, sizeof camera->UserName);
            PutText(entry + T::kPassword, T::kNameBytes, camera->PassWord, sizeof camera->PassWord);
            PutInt(entry + T::kField224, 0);
            PutInt(entry + T::kChannel, m.param9);
            PutInt(entry + T::kField244, 0);
            qDebug() << "decoder output" << output << "of" << m.deviceId << "shows camera" << m.param8 << "channel"
                     << m.param9;
            return adapter.Korv_SetDevConfig(decoder.LoginHandle, T::kCommand, output, block.data(), 0, false);
        }))
        return -1;
    SendReply(request, 1);
    return 0;
}

namespace {
// Reads a decoder's display block into block.
bool ReadDisplayBlock(NetSdkInterface& adapter, const DEVICE_INFO& device, std::vector<uint8_t>* block) {
    // Sized before the call because the adapter writes through a bare pointer. Any bytes it does
    // not fill stay zero.
    block->assign(DecoderDisplayBlock::kBytes, 0);
    return adapter.Korv_GetDevConfig(device.LoginHandle, DecoderDisplayBlock::kCommand, -1, nullptr, block->data(),
                                     kConfigTimeoutMs, 0, false);
}
} // namespace

int CConfigureMdl::HandleScreenDivision(const RoutedMessage& request) {
    std::vector<uint8_t> block;
    if (!CallAdapter(request.message.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return ReadDisplayBlock(adapter, device, &block);
        }))
        return -1;
    RoutedMessage answered = request;
    // The mode read from the decoder travels back in param2 of the reply; the rest of the request
    // is returned as it came.
    answered.message.param2 = GetInt(block.data() + DecoderDisplayBlock::kMode);
    SendReply(answered, 1);
    return 0;
}

int CConfigureMdl::HandleDecoderChannel(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    // A param1 of 1 shows the single channel in param2. Any other value shows all of the decoder's
    // channels, and param2 is then ignored.
    const bool one = m.param1 == 1;
    // The one channel shown is a bit of a 32-bit mask.
    if (one && (m.param2 < 0 || m.param2 > 31))
        return -1;
    if (!CallAdapter(m.deviceId, true, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            namespace D = DecoderDisplayBlock;
            std::vector<uint8_t> block;
            // Read first so that the parts of the display block not set below are written back
            // unchanged.
            if (!ReadDisplayBlock(adapter, device, &block))
                return false;
            uint32_t mask;
            if (one) {
                // Channel 5 gives the mask 0x20.
                mask = 1u << m.param2;
            } else {
                const int channels = std::clamp(int(device.TotalChannel), 0, 32);
                // Shifting a 32-bit value by 32 is undefined, so a full mask is a case of its own.
                // A TotalChannel of 4 gives 0xF, 40 is cut to 32 and gives all bits, and 0 or less
                // gives an empty mask.
                mask = channels == 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
            }
            PutInt(block.data() + D::kMode, one ? D::kModeOne : D::kModeAll);
            PutInt(block.data() + D::kMask, int32_t(mask));
            block[D::kSingle] = one ? uint8_t(m.param2) : 0;
            block[D::kByte16] = 0;
            return adapter.Korv_SetDevConfig(device.LoginHandle, D::kCommand, -1, block.data(), 0, false);
        }))
        return -1;
    SendReply(request, 0);
    return 0;
}

int CConfigureMdl::HandleAlarmOutput(const RoutedMessage& request) {
    const CommandMessage& m = request.message;
    if (m.param7 != IoControlAlarmOutput)
        return -1;
    // param2 selects the output and param1 its state, where any nonzero value is sent as 1.
    AlarmOutControl control{uint16_t(m.param2), uint16_t(m.param1 != 0 ? 1 : 0)};
    if (!CallAdapter(m.deviceId, false, [&](NetSdkInterface& adapter, const DEVICE_INFO& device) {
            return adapter.Korv_IoControl(device.LoginHandle, IoControlAlarmOutput, &control, int(sizeof control));
        }))
        return -1;
    ReplyWithoutBuffer(request, 0);
    return 0;
}

// ---- network changes ----

namespace {
// The network block a request carries in its text and the login block in its second text.
template <typename Network> void TakeNetworkBlocks(const CommandMessage& m, Network* network, LOGININFO* login) {
    // Both blocks travel as raw bytes inside the message's text fields, so a block that outgrew
    // its field must fail to compile instead of reading past it.
    static_assert(sizeof(Network) <= sizeof m.text && sizeof(LOGININFO) <= sizeof m.text2);
    std::memcpy(network, m.text, sizeof *network);
    std::memcpy(login, m.text2, sizeof *login);
}
} // namespace

int CConfigureMdl::HandleNetworkByLogin(const RoutedMessage& request) {
    RQ_NET_CONFIGURE network;
    LOGININFO login;
    TakeNetworkBlocks(request.message, &network, &login);
    // The adapter is chosen by the maker in the login block, not through CallAdapter, because the
    // request brings its own address and credentials and no device record is looked up.
    NetSdkInterface* adapter = m_registry->GetNetSdk(login.DevFac);
    if (!adapter)
        return -1;
    // Each copy is one byte longer than its field and starts zeroed, so a field filled to its last
    // byte still ends in a NUL.
    char address[sizeof login.Adress + 1] = {};
    char user[sizeof login.UserName + 1] = {};
    char password[sizeof login.PassWord + 1] = {};
    std::memcpy(address, login.Adress, sizeof login.Adress);
    std::memcpy(user, login.UserName, sizeof login.UserName);
    std::memcpy(password, login.PassWord, sizeof login.PassWord);
    LoginDeviceInfo info{};
    int handle = 0;
    bool written = false;
    {
        DeviceCallWatch::Mark mark(DeviceCalls(), login.DevFac, QStringLiteral("network change of %1").arg(address));
        handle = adapter->Korv_LoginDevice(address, login.Port, user, password, &info, int(LoginConnectDirect));
        // The network block is written only if the login gave a handle, and written stays false
        // otherwise.
        written = handle != 0 && adapter->Korv_SetDevConfig(handle, DevConfigNetwork, -1, &network, 1, false);
        adapter->Korv_Logout(handle);
    }
    // The operator is told a login the device did not take apart from settings it did not take.
    if (handle == 0) {
        SendReply(request, kNetworkChangeLoginFailed);
        return 0;
    }
    if (!written)
        return -1;
    SendReply(request, 0);
    return 0;
}

int CConfigureMdl::HandleNetworkOverLan(const RoutedMessage& request) {
    RQ_CONFIG_NET_COMMON network;
    LOGININFO login;
    TakeNetworkBlocks(request.message, &network, &login);
    // No login is made on this path: of the login block only the maker is used, to find the
    // adapter. The call may hold the handler for up to kOverLanTimeoutMs.
    NetSdkInterface* adapter = m_registry->GetNetSdk(login.DevFac);
    if (!adapter)
        return -1;
    int result = 0;
    {
        DeviceCallWatch::Mark mark(DeviceCalls(), login.DevFac, QStringLiteral("network change over the LAN"));
        result = adapter->KORV_SetConfigOverNet(1, -1, &network, int(sizeof network), kOverLanTimeoutMs);
    }
    // The adapter's results 0 and 1 both count as accepted and are both answered with 0.
    if (result != 0 && result != 1)
        return -1;
    SendReply(request, 0);
    return 0;
}

// ---- clock and LAN search ----

void CConfigureMdl::SyncDeviceTime(int deviceId) {
    // The result is dropped because a notify has no reply to carry it. A device that is not logged
    // in is skipped.
    CallAdapter(deviceId, true, [](NetSdkInterface& adapter, const DEVICE_INFO& device) {
        return adapter.Korv_SynDeviceTime(device.LoginHandle);
    });
}

// Called from the module's handler as well as from the search threads. A param2 of -1 announces a
// new search with the number of adapters in param1; otherwise param2 names the maker whose search
// has ended and result tells whether it succeeded.
void CConfigureMdl::PostSearchEvent(int result, int param1, int param2) {
    CommandMessage event;
    event.code = kEventLanSearch;
    event.result = result;
    event.param1 = param1;
    event.param2 = param2;
    SendEventToUi(event, kModuleConfigure);
}

void CConfigureMdl::SearchLan() {
    // Announced before any search is started, so no maker's end event of this round can come ahead
    // of it.
    PostSearchEvent(0, m_registry->NetSdkCount(), -1);
    NetSdkInterface* first = m_registry->GetNetSdk(kFacFirst);
    NetSdkInterface* eleven = m_registry->GetNetSdk(kFacEleven);
    NetSdkInterface* afterEleven = m_registry->GetNetSdk(kFacAfterEleven);
    NetSdkInterface* afterFirst = m_registry->GetNetSdk(kFacAfterFirst);
    NetSdkInterface* afterFive = m_registry->GetNetSdk(kFacAfterFive);
    for (NetSdkInterface* adapter = m_registry->FirstNetSdk(); adapter; adapter = m_registry->NextNetSdk()) {
        // Makers 5 and 1 are held back in every case and started below, while 3 is held back only
        // if 11 is there to wait for. With makers 0, 1, 2, 3, 5 and 11 the loop starts 0, 2 and
        // 11; then 3 follows the end of 11, 5 the end of 0, and 1 the end of 5.
        if (adapter == afterFive || adapter == afterFirst || (adapter == afterEleven && eleven))
            continue;
        StartSearch(adapter);
    }
    if (afterEleven && eleven) {
        WaitSearch(eleven);
        StartSearch(afterEleven);
    }
    if (afterFirst) {
        // Returns at once if maker 0 has no adapter, so maker 5 is still searched. The same holds
        // for maker 1 when 5 is absent.
        WaitSearch(first);
        StartSearch(afterFirst);
    }
    if (afterFive) {
        WaitSearch(afterFirst);
        StartSearch(afterFive);
    }
}

// Claims a free slot and runs the adapter's search on its thread, blocking while all slots are
// busy. It returns once the search is started, not when it has ended.
void CConfigureMdl::StartSearch(NetSdkInterface* adapter) {
    std::unique_lock<std::mutex> locker(m_searchMutex);
    SearchSlot* slot = nullptr;
    // More adapters than slots: the next search starts when an earlier one has ended.
    m_searchEnded.wait(locker, [&] {
        for (SearchSlot& s : m_slots) {
            if (!s.busy) {
                slot = &s;
                return true;
            }
        }
        return false;
    });
    // Both fields are set under the lock and before the thread starts: SearchThread reads the
    // adapter from the slot, and a WaitSearch made right after this call must already see the
    // search as running.
    slot->busy = true;
    slot->adapter = adapter;
    // Released before waiting for the old thread, so that other searches can still mark their
    // slots free. The busy flag keeps this slot claimed meanwhile.
    locker.unlock();
    slot->thread->wait(); // the slot's last run has returned; its thread may still be ending
    slot->thread->start(static_cast<QThread::Priority>(kSearchThreadPriority));
}

// Waits until no busy slot holds this adapter. An adapter that is null, or whose search has ended
// or was not started, causes no wait.
void CConfigureMdl::WaitSearch(NetSdkInterface* adapter) {
    if (!adapter)
        return;
    std::unique_lock<std::mutex> locker(m_searchMutex);
    m_searchEnded.wait(locker, [&] {
        for (const SearchSlot& s : m_slots)
            if (s.busy && s.adapter == adapter)
                return false;
        return true;
    });
}

// Body of a slot's thread: it searches with one adapter, stores the answers, posts the end event
// and then frees the slot. StartSearch has filled in the slot before the thread runs.
int CConfigureMdl::SearchThread(void* context) {
    auto* slot = static_cast<SearchSlot*>(context);
    NetSdkInterface* adapter = slot->adapter;
    std::vector<DeviceSearchResult> answers(kSearchAnswers);
    // Goes in as the room in answers and comes back as the number found.
    int count = kSearchAnswers;
    bool searched = false;
    {
        DeviceCallWatch::Mark mark(slot->module->DeviceCalls(), adapter->Fac(),
                                   QStringLiteral("LAN search of maker %1").arg(adapter->Fac()));
        searched = adapter->Korv_SearchDevice(answers.data(), &count, kSearchTimeoutMs);
    }
    if (searched) {
        // The count reported by the adapter is bounded to the vector's size before it is used as
        // an index limit: a count below 0 stores nothing, and one above kSearchAnswers stores just
        // the entries there are.
        const int n = std::clamp(count, 0, int(kSearchAnswers));
        for (int i = 0; i < n; ++i)
            DataCenter::GetInstance()->AddSearchResult(answers[size_t(i)]);
    }
    // Posted after the results are stored, so a receiver of the event finds them, and before the
    // slot is freed, so the end of this search is announced ahead of that of a search waiting for
    // it.
    slot->module->PostSearchEvent(searched ? 0 : -1, 0, adapter->Fac());
    {
        std::lock_guard<std::mutex> locker(slot->module->m_searchMutex);
        // From here StartSearch may claim the slot for another adapter, so the adapter must not be
        // read from the slot any more. Its module pointer stays valid, as TearDown waits for this
        // thread.
        slot->busy = false;
    }
    // Wakes all waiters because StartSearch and WaitSearch share this condition variable with
    // different predicates; waking one alone could reach a waiter whose condition is still unmet.
    slot->module->m_searchEnded.notify_all();
    return 0;
}
