#pragma once

// The live-view facade over the installation's demo devices (2: a four-channel DVR, 3: a
// single-channel IP camera) with the main window replaced by a recording host: pane records bound to
// made-up render windows, a scratch installation for the record index.

#include "AppPaths.h"
#include "CPlayWndInfo.h"
#include "ChannelPlayState.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RecordStorageManager.h"
#include "RecordingHost.h"
#include "RuntimeState.h"
#include "ScratchStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <tuple>

#include <gtest/gtest.h>

class LiveViewFixture : public ::testing::Test {
protected:
    static constexpr int kDvr = 2;
    static constexpr int kCamera = 3;
    static constexpr int kHandle = 5150;

    static QWidget* Render(int grid, int pane) {
        return reinterpret_cast<QWidget*>(uintptr_t(0x100000 * (grid + 1) + 16 * pane));
    }

    void SetUp() override {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("User"));
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        ASSERT_TRUE(SignInScratchStore(m_user));
        store = DataCenter::GetInstance();
        RuntimeState* state = RuntimeState::GetInstance();
        for (int i = 0; i < RuntimeState::kLivePanes; ++i)
            state->BindPreviewWnd(Render(0, i), 0x7000 + i, i);
        for (int i = 0; i < RuntimeState::kAlarmPanes; ++i)
            state->BindAlarmWnd(Render(1, i), 0x8000 + i, i);
        MainWindowHost::Install(&host);
        live = LiveViewHandle::GetInstance();
    }
    void TearDown() override {
        MainWindowHost::Install(nullptr);
        LiveViewHandle::ReleaseInstance();
        RecordStorageManager::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    static CPlayWndInfo* PaneOf(int pane, int kind) {
        RuntimeState* state = RuntimeState::GetInstance();
        return kind == 2 ? state->GetAlarmWndInfo(pane) : state->GetPreviewWndInfo(pane);
    }
    void SetOnline(int deviceId, int handle = kHandle) {
        store->SetDeviceLoginHandle(deviceId, handle);
        store->SetDeviceStatus(deviceId, 2);
    }
    // A pane record as an answered open leaves it.
    static void ShowInPane(int pane, int deviceId, int channel, int stream, int kind) {
        CPlayWndInfo* record = PaneOf(pane, kind);
        record->Reset();
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
        record->m_nStreamType = stream;
        record->m_nPlayStatus = 1;
        record->m_nMode = 1;
        record->m_nLiveGridKind = kind;
    }
    ChannelPlayState PlayState(int deviceId, int channel) {
        ChannelPlayState state;
        store->GetChannelPlayState(QByteArray::number(deviceId) + ':' + QByteArray::number(channel), &state);
        return state;
    }
    // An event of code about a device, as the bus hands it to the facade.
    static CommandMessage Event(int code, int deviceId) {
        CommandMessage event;
        event.code = code;
        event.kind = 2;
        event.deviceId = deviceId;
        return event;
    }
    // What a posted message is and whom it concerns: code, kind and device.
    static std::tuple<int, int, int> Head(const CommandMessage& message) {
        return {message.code, message.kind, message.deviceId};
    }
    static CommandMessage OpenResult(int deviceId, int channel, int result, int pane, int kind) {
        CommandMessage event = Event(3, deviceId);
        event.param1 = channel;
        event.param2 = result;
        event.param4 = pane;
        event.param7 = kind;
        return event;
    }

    QTemporaryDir m_root;
    QTemporaryDir m_user;
    DataCenter* store = nullptr;
    LiveViewHandle* live = nullptr;
    RecordingHost host;
};
