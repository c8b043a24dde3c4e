#pragma once
// A scriptable rendezvous server for tests: two instances (127.0.0.1 and 127.0.0.2), each with a
// second port right above its first for the NAT test. It lists both instances, answers probes,
// registrations, key registrations and device queries, plays the test server of the NAT test and
// pairs connect requests between registered parties. Everything it receives is counted.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

class FakeRendezvous {
public:
    struct Device {
        bool online = true;
        std::string address; // "ip:port"
        std::string payload;
    };
    struct Script {
        std::string serverList; // empty: both instances
        bool encipherList = false;
        std::string reportedIp[2];    // probe answers: empty reports the sender's address
        int reportedPort[2] = {0, 0}; // 0 reports the sender's port
        bool silentProbe[2] = {false, false};
        bool silentRegistration = false;
        int interval = 30;
        bool refuseKey = false;
        int keyAnswerAge = 0;         // seconds the echoed time lies in the past
        std::set<int> natTestAnswers; // test sockets (0-2) that hear the test server
        std::string relayIp;
        int relayPort = 0;
        bool hidePeerAddresses = false; // forwards requests with an unreachable public address and no local list
    };

    FakeRendezvous();
    ~FakeRendezvous();
    int port(int instance) const { return m_ports[instance]; }
    const char* ip(int instance) const { return instance == 0 ? "127.0.0.1" : "127.0.0.2"; }
    void setScript(const Script& script);
    void addDevice(const std::string& id, const Device& device);

    int received(int type) const;
    std::vector<std::string> registeredIds() const;
    bool isRegistered(const std::string& id) const;
    std::string lastKey() const;
    // The source address of the last connect request a party sent for a link number.
    sockaddr_in requestSource(const std::string& senderId) const;
    int requestsNaming(const std::string& senderId) const;

private:
    void run();
    void handle(int instance, int socket, uint8_t* m, int length, const sockaddr_in& from);
    void onConnectRequest(int socket, uint8_t* m, int length, const sockaddr_in& from);
    void sendTo(int socket, const void* data, int length, const sockaddr_in& to);

    int m_sockets[4] = {}; // instance 0, instance 1, their second ports
    int m_ports[2] = {};
    int m_blackHole = 0;
    mutable std::mutex m_lock;
    Script m_script;
    std::map<std::string, Device> m_devices;
    std::map<std::string, sockaddr_in> m_registered; // id -> main socket address
    std::map<std::string, int> m_registeredAt;       // id -> socket of the instance it registered with
    std::map<int, int> m_counts;
    std::string m_lastKey;
    struct Request {
        std::string senderId;
        sockaddr_in source;
        int socket;
    };
    std::map<uint32_t, Request> m_requests; // by the requester's link number
    std::map<std::string, int> m_requestsBySender;
    std::map<std::string, sockaddr_in> m_requestSources;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};
