#pragma once

// What the e-map tests share: a scratch installation signed in as admin with a few devices (one
// with an id above 2,097,151), its maps folder and pictures drawn into it.

#include "DeviceTreeFixture.h"
#include "PromptLog.h"
#include "TipsDlg.h"

#include <QColor>
#include <QDir>
#include <QImage>

// Devices: 2 "Dvr South", 3 without a name (address 10.0.0.3), 3000000 "Far Cam".
inline const char* kEMapDevices = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="3000001" />
<DeviceInfo>
    <Device ID="2" bIp="0" MAC="" DevName="Dvr South" Adress="10.0.0.2" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="0" DevType="1" OrgID="0" />
    <Device ID="3" bIp="0" MAC="" DevName="" Adress="10.0.0.3" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="0" />
    <Device ID="3000000" bIp="0" MAC="" DevName="Far Cam" Adress="10.0.0.4" Port="8000" UserName="admin" PassWord="" TotalChannel="4" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="2" OrgID="0" />
</DeviceInfo>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root" />
</OrgInfo>
)";

class EMapFixture {
public:
    EMapFixture() {
        m_store.Install(kEMapDevices);
        QDir().mkpath(Path(QStringLiteral("User/admin/maps")));
    }
    QString Path(const QString& relative) const { return m_store.Path(relative); }
    QString MapsPath(const QString& name) const { return Path(QStringLiteral("User/admin/maps/") + name); }
    // Draws a picture of one colour into the maps folder.
    bool DrawPicture(const QString& name, int width, int height, QColor color = Qt::darkCyan) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        return image.save(MapsPath(name), "PNG");
    }

private:
    DeviceTreeFixture m_store;
};

// Answers every prompt with a fixed answer while it lives and keeps what was asked, as
// "<title>: <text>".
class EMapPrompts {
public:
    explicit EMapPrompts(int answer = 1) { TipsDlg::SetTestAnswer(answer); }
    ~EMapPrompts() { TipsDlg::ClearTestAnswer(); }
    QStringList Lines() {
        m_asked += m_log.Take();
        return m_asked;
    }

private:
    PromptLog m_log;
    QStringList m_asked;
};
