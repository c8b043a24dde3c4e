#pragma once

#include "ScriptProcess.h"

#include <string>
#include <vector>

// The GStreamer RTSP server of the test tree, serving /stream on a free loopback port.
class GstServer {
public:
    bool Start(const std::vector<std::string>& options) {
        std::vector<std::string> args = {RTSP_TEST_PYTHON, std::string(RTSP_TEST_DIR) + "/gst_rtsp_server.py"};
        args.insert(args.end(), options.begin(), options.end());
        return m_process.Start(args);
    }
    void Stop() { m_process.Stop(); }
    int Port() const { return m_process.Port(); }
    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(Port()) + "/stream"; }

private:
    ScriptProcess m_process;
};
