#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A DDNS server for tests on 127.0.0.1: answers "QUERY <id>" from a table, or stays silent.
class FakeDdnsServer {
public:
    struct Entry {
        std::string address;
        int v132 = 0, v140 = 0, v144 = 0, v148 = 0;
    };

    FakeDdnsServer();
    ~FakeDdnsServer();

    bool Start();     // listens on a free loopback port
    void Stop();
    int Port() const { return m_port; }

    void SetEntry(const std::string& id, const Entry& entry);
    void SetRawAnswer(const std::string& line); // answer every query with this line instead
    void SetSilent(bool silent);                // read queries, never answer
    int Connections() const { return m_connections; }
    int Queries() const { return m_queries; }

private:
    void Serve();
    void HandleClient(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    std::string m_raw;
    bool m_silent = false;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_queries{0};
};
