#pragma once

// What the PTZ panel and set-up dialog tests share: a scratch installation whose devices carry the
// maker numbers that matter (20 maker 0, 21 maker 1, 22 maker 2, 24 maker 4, 26 maker 6), the
// recording host in place of the main window's request posting, live pane records and store
// contents.

#include "DeviceTreeFixture.h"
#include "RecordingHost.h"

#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"

#include <QList>
#include <QTableWidget>

#include <memory>
#include <vector>

inline const char* kPtzMakerData = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<DeviceInfo>
    <Device ID="20" bIp="0" MAC="" DevName="Maker 0" Adress="10.0.0.20" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0" />
    <Device ID="21" bIp="0" MAC="" DevName="Maker 1" Adress="10.0.0.21" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="1" DevType="2" OrgID="0" />
    <Device ID="22" bIp="0" MAC="" DevName="Maker 2" Adress="10.0.0.22" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="2" DevType="2" OrgID="0" />
    <Device ID="24" bIp="0" MAC="" DevName="Maker 4" Adress="10.0.0.24" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="4" DevType="2" OrgID="0" />
    <Device ID="26" bIp="0" MAC="" DevName="Maker 6" Adress="10.0.0.26" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="6" DevType="2" OrgID="0" />
    <Device ID="29" bIp="0" MAC="" DevName="Maker 9" Adress="10.0.0.29" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="9" DevType="2" OrgID="0" />
</DeviceInfo>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" />
</OrgInfo>
)";

class PtzPanelFixture {
protected:
    bool Install() {
        m_data = std::make_unique<DeviceTreeFixture>();
        if (!m_data->Install(kPtzMakerData))
            return false;
        // The English texts, so that the forms are laid out as the operator sees them.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        if (!CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")))
            return false;
        MainWindowHost::Install(&m_host);
        return true;
    }
    void Uninstall() {
        MainWindowHost::Install(nullptr);
        LiveViewHandle::ReleaseInstance();
        m_data.reset();
    }

    // Pane wnd shows live video of the channel (or, with live false, nothing).
    static void SetPane(int wnd, int deviceId, int channel, bool live = true) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetPreviewWndInfo(wnd);
        record->m_nMode = live ? 1 : 0;
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
    }
    static PtzPoint Point(int preset, const char* name = "", int index = 0, int speed = 0, int stay = 0) {
        PtzPoint point{};
        point.preset = uint8_t(preset);
        point.index = uint8_t(index);
        point.speed = uint8_t(speed);
        point.stay = uint8_t(stay);
        qstrncpy(point.name, name, sizeof point.name);
        return point;
    }
    static void StorePresets(int deviceId, int channel, const QList<PtzPoint>& points) {
        auto list = std::make_unique<PtzPresetList>();
        *list = PtzPresetList{};
        for (const PtzPoint& p : points)
            list->points[list->count++] = p;
        DataCenter::GetInstance()->SetPresets(DataCenter::ChannelKey(deviceId, channel), *list);
    }
    // Tour number tour of the channel holds the points, in order; an empty list stores no tour.
    static void StoreTour(int deviceId, int channel, int tour, const QList<PtzPoint>& points) {
        auto list = std::make_unique<PtzTourList>();
        *list = PtzTourList{};
        if (!points.isEmpty()) {
            list->tourCount = 1;
            list->tours[0].tour = uint8_t(tour);
            for (const PtzPoint& p : points)
                list->tours[0].points[list->tours[0].pointCount++] = p;
        }
        DataCenter::GetInstance()->SetTours(DataCenter::ChannelKey(deviceId, channel), *list);
    }
    // The answer the configuration module gives a request.
    static CommandMessage Answer(const CommandMessage& request, int result = 0) {
        CommandMessage answer = request;
        answer.kind = 1;
        answer.result = result;
        return answer;
    }
    QList<int> Codes(const QList<CommandMessage>& posts) {
        QList<int> codes;
        for (const CommandMessage& m : posts)
            codes << m.code;
        return codes;
    }
    // A table's column as texts, top to bottom.
    static QStringList Column(const QTableWidget* table, int column) {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
        return texts;
    }

    std::unique_ptr<DeviceTreeFixture> m_data;
    RecordingHost m_host;
};
