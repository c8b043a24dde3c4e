#pragma once
// A TCP fault proxy on 127.0.0.1 for tests: one listening loopback port per target port (a simulated
// device), each accepted connection forwarded to its target, with the fault switched at run time
// (setMode). One thread serves every connection. stop(), the destructor or the end of the proxy's
// lifetime (Settings::lifetimeMs) closes every connection and the listening ports, so nothing outlives
// the test that made it.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

class FaultProxy {
public:
    enum class Mode {
        Clean,   // the bytes pass as they come
        Split,   // the bytes pass in pieces of 1 to 16 bytes, each sent on its own
        Corrupt, // about one byte in corruptEvery is flipped, both ways
        Cut,     // each connection is closed or reset a random time after it starts or the mode begins
        Stall,   // each connection stops (nothing read, nothing sent) and flows again by turns
        Garbage, // each connection gets garbageBytes of random bytes after the next whole message its device sends
        Slow,    // the whole link carries slowBytesPerSecond each way
    };
    static const char* modeName(Mode mode);
    // The loopback address at port (0: any free port), the only address the proxy and its peers use.
    static sockaddr_in loopback(int port);

    struct Settings {
        unsigned seed = 1;
        int lifetimeMs = 30 * 60 * 1000;
        int corruptEvery = 8192;
        int cutMinMs = 200, cutMaxMs = 8000;
        int stallMinMs = 2000, stallMaxMs = 12000; // how long a connection stops
        int flowMaxMs = 3000;                      // how long it flows between stops (at most)
        int garbageBytes = 64 * 1024;
        int slowBytesPerSecond = 50 * 1024;
    };

    explicit FaultProxy(std::vector<int> targetPorts);
    FaultProxy(std::vector<int> targetPorts, Settings settings);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Listens on one free loopback port per target and starts serving; false with a reason.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return m_running; }
    // The proxy's port in front of a target port (0 when the target is not one of the proxy's).
    int listenPort(int targetPort) const;

    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    struct Counts {
        uint64_t accepted = 0, cut = 0, flipped = 0, garbage = 0, forwarded = 0;
        int open = 0;
    };
    Counts counts() const;

private:
    struct Link;
    struct Route {
        int target = 0, port = 0, fd = -1;
    };

    void run();
    void accept(const Route& route);
    void serve(Link& link, short clientEvents, short deviceEvents, Mode mode, int64_t now);
    void enterMode();
    bool stalled(Link& link, Mode mode, int64_t now);
    void pass(Link& link, bool down, const uint8_t* data, size_t size, Mode mode);
    void corrupt(Link& link, bool down, uint8_t* data, size_t size);
    bool flush(Link& link, bool down, Mode mode);
    void close(Link& link, bool reset);
    int draw(int from, int to);

    std::vector<Route> m_routes;
    Settings m_settings;
    std::mt19937 m_random;
    std::vector<std::unique_ptr<Link>> m_links;
    double m_tokens[2] = {0, 0}; // slow mode: what may still be read towards the client, towards the device
    std::atomic<Mode> m_mode{Mode::Clean};
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_accepted{0}, m_cut{0}, m_flipped{0}, m_garbage{0}, m_forwarded{0};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};
