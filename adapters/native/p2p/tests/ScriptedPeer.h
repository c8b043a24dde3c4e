#pragma once
// A device peer played by the test itself on one UDP socket: it registers with the fake rendezvous
// server, answers the client's connect request, and answers punches, keepalives and reliable-UDP
// probes when told to. It also builds the datagrams a peer sends, so that a stranger can forge them.
#include "FakeRendezvous.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

class ScriptedPeer {
public:
    ScriptedPeer(const FakeRendezvous& server, const std::string& id, int version);
    ~ScriptedPeer();

    // Registers under its id; true once the server knows it.
    bool Register(const FakeRendezvous& server);
    // Waits for the client's connect request forwarded by the server and answers it.
    bool AcceptLink();
    // Answers the client's punches with punch answers (which opens the link on the client's side).
    void AnswerPunches(bool on) { m_answerPunches = on; }
    // Sends a query (2007) to the client's link socket; the answer arrives in QueryAnswer.
    void SendQuery(const char* text1, const char* text2);
    bool WaitQueryAnswer(int* answer);

    int punchesSeen() const { return m_punches; }
    uint32_t linkNumber() const { return m_linkNumber; }
    int port() const;
    const std::string& id() const { return m_id; }
    // The client's link socket, as the server saw it.
    sockaddr_in clientAddress() const;

    // Datagrams of this peer, as it would send them to the client.
    std::vector<uint8_t> Punch() const;
    std::vector<uint8_t> PunchAnswer() const;
    std::vector<uint8_t> Keepalive() const;

private:
    void run();
    void handle(uint8_t* m, int length, const sockaddr_in& from);

    int m_socket = 0;
    sockaddr_in m_server{};
    std::string m_id;
    int m_version;
    uint32_t m_linkNumber = 777;
    std::atomic<bool> m_answerPunches{false};
    std::atomic<int> m_punches{0};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_request; // the client's forwarded connect request
    sockaddr_in m_client{};
    bool m_queryAnswered = false;
    int m_queryAnswer = 0;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};
