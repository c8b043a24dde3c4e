#pragma once

#include <QWidget>

#include <cstdint>
#include <mutex>
#include <map>
#include <vector>

class QLabel;

// The host of the remote-configuration user interface (the Configure library) inside the main
// window. The library reads and writes the configuration of the device set here through two
// callbacks; the host answers command 0 (the device's counts) from the device record and turns the
// library's block command into a read (262) or write (263) of the command bus, waiting for its answer
// in a local event loop while the rest of the window keeps working. The request carries bytes of its
// own (RequestBytes) that the device reads and writes: a read's answer is copied into the library's
// buffer only while the read still waits, never after the wait ended (quit, sign-out, the bus's end).
//
// One request is outstanding at a time. The answers arrive on the main window's poll thread; the
// pending id and the answer are kept under a lock, so an answer that comes before the wait has
// begun still ends it. Once the command bus has stopped (BusStopped) every wait ends with -1.
class CSubRemoteCfg : public QWidget {
    Q_OBJECT
public:
    explicit CSubRemoteCfg(QWidget* parent = nullptr);
    ~CSubRemoteCfg() override;

    // The device the library configures from now on, named with its address above the panel (GUI
    // thread).
    void SetDevice(long deviceId);
    long Device() const { return m_deviceId; }
    // Shows the host and lays the library over it (GUI thread).
    void ShowConfigure(bool show);

    // The answers of 262 and 263: the request's id, the command, the answer's output buffer and its
    // result (poll thread).
    void OnGetConfigResult(int requestId, int command, intptr_t output, int result);
    void OnSetConfigResult(int requestId, int command, intptr_t output, int result);
    // The client's shutdown has stopped the command bus: no answer comes any more (any thread).
    void BusStopped();
    bool IsWaiting() const;

    // The callbacks the library calls (GUI thread); user is the host.
    static int GetConfigCallback(int command, int channel, void* input, void* output, void* user, int extra);
    static int SetConfigCallback(int command, int channel, void* input, void* user, int extra);

signals:
    void sig_exit();

private:
    int ReadConfig(int command, int channel, void* input, void* output, int extra);
    int WriteConfig(int command, int channel, void* input, int extra);
    // The 36-byte counts record of the device; -1 when the store does not know it.
    int AnswerCounts(void* output) const;
    // The bytes of a command's block, which a read takes and a write gives; -1 for a command the host
    // does not know the size of, which is not asked for.
    static int BlockBytes(int command);
    // size bytes from from (nothing when from is null).
    static std::vector<uint8_t> Copy(const void* from, int size);
    // Posts through post (which returns the request id) and waits for its answer; the result, -1
    // when the bus stopped or the wait ended without an answer.
    template <class Post> int PostAndWait(Post post);
    void Answer(int requestId, int result);
    // Says why a read or write failed (the device offline, or no answer from it); a success clears it.
    void TellOutcome(int result);

    long m_deviceId = 0;
    QLabel* m_labDevice = nullptr;
    QLabel* m_labCause = nullptr;
    QWidget* m_panelArea = nullptr; // the library's panel lies over it
    mutable std::mutex m_mutex; // everything below
    int m_pendingId = 0;
    int m_result = 0;
    bool m_posting = false;  // between posting and storing the pending id
    bool m_waiting = false;  // a callback is being served
    bool m_answered = false;
    bool m_busStopped = false;
    std::map<int, int> m_early; // results heard while posting, by request id
};
