#include "CSubRemoteCfg.h"

#include "PageNameLabel.h"

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    ShowPageName(this);
}

void CSubRemoteCfg::SetDevice(long deviceId) {
    m_deviceId = deviceId;
    m_calls.Add({QStringLiteral("SetDevice"), {deviceId}, {}});
}

void CSubRemoteCfg::ShowConfigure(bool show) {
    setVisible(show);
    m_calls.Add({QStringLiteral("ShowConfigure"), {show}, {}});
}

void CSubRemoteCfg::OnGetConfigResult(int requestId, int command, intptr_t output, int result) {
    m_calls.Add({QStringLiteral("OnGetConfigResult"), {requestId, command, qint64(output), result}, {}});
}

void CSubRemoteCfg::OnSetConfigResult(int requestId, int command, intptr_t output, int result) {
    m_calls.Add({QStringLiteral("OnSetConfigResult"), {requestId, command, qint64(output), result}, {}});
}
