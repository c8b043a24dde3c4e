#pragma once

#include "CProcessMonitorProject.h"
#include "IMonitorProjectHandler.h"

#include <map>
#include <mutex>

// The monitor-scheme runner's hands on the live grid: it reads the live pane records under their
// lock and opens and closes panes through the live-view facade. Owns the one runner; callers reach
// it through the singleton.
class CProjectCommandHandler final : public IMonitorProjectHandler {
public:
    // Created on first use; released at shutdown after the runner has been stopped.
    static CProjectCommandHandler* GetInstance();
    static void ReleaseInstance();

    CProcessMonitorProject* Runner() { return &m_runner; }

    // Free for the scheme when the pane is idle or shows live video the scheme opened.
    bool IsWindowTaken(int pane) override;
    int CloseWindows(int count) override;
    QByteArray GetWindowCamera(int pane) override;
    // Opens with window kind 3 only when the pane shows another device or channel.
    int OpenCameraInWindow(const XMLChannel* entry, int pane) override;
    int Reserved(int a, int b, int c, int d) override;
    // Closes the pane when it is not live, was opened by the scheme, or shows another channel.
    int CloseWindowUnlessUserView(int deviceId, int channel, int pane) override;
    int GiveBackWindows() override;
    // Forgets what CloseWindows closed: nothing is given back (the program ends).
    void DropReplacedWindows();

private:
    CProjectCommandHandler();
    ~CProjectCommandHandler();
    CProjectCommandHandler(const CProjectCommandHandler&) = delete;
    CProjectCommandHandler& operator=(const CProjectCommandHandler&) = delete;

    // What the operator showed in a pane CloseWindows closed for the scheme.
    struct Replaced {
        int deviceId;
        int channel;
        int streamType;
    };
    std::mutex m_replacedLock;
    std::map<int, Replaced> m_replaced; // by pane
    CProcessMonitorProject m_runner;
};
