#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A helper process of the tests (a Python server script): started with its arguments,
// it announces its listening port with a first line "PORT <n>"; it is ended on destruction.
class ScriptProcess {
public:
    ScriptProcess() = default;
    ~ScriptProcess();
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    // Starts the script and waits up to timeoutMs (scaled in slower builds) for its port; false when
    // none came.
    bool Start(const std::vector<std::string>& args, int timeoutMs = 15000);
    void Stop();
    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    int m_stdout = -1;
};

// A temporary folder, removed with its files on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);
// The requests logged by the scripted server, in arrival order.
std::vector<std::string> LoggedRequests(const std::string& logPath);
