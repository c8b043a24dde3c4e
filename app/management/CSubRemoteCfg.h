#pragma once

#include "KeptList.h"
#include "MainWindowCall.h"

#include <QWidget>

#include <cstdint>

// The remote-configuration host as the main window and its dispatcher see it. Until the host itself
// is built it shows its name and keeps what it is told and the answers it hears, for the tests to
// take.
class CSubRemoteCfg : public QWidget {
    Q_OBJECT
public:
    explicit CSubRemoteCfg(QWidget* parent = nullptr);

    // The device the host configures (GUI thread).
    void SetDevice(long deviceId);
    long Device() const { return m_deviceId; }
    // Shows the host (GUI thread).
    void ShowConfigure(bool show);

    // The answers of 262 and 263: the kept request's id, the command, the answer's output buffer
    // and its result (poll thread).
    void OnGetConfigResult(int requestId, int command, intptr_t output, int result);
    void OnSetConfigResult(int requestId, int command, intptr_t output, int result);

    // Takes what was heard so far, oldest first, each with its arguments in order.
    QList<MainWindowCall> TakeCalls() { return m_calls.Take(); }

private:
    long m_deviceId = 0;
    KeptList<MainWindowCall> m_calls;
};
