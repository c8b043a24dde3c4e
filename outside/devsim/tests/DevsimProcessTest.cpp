// The simulator process: start-up from an INI, control commands, and robustness against bytes
// that are not the protocol.
#include "DevsimClient.h"
#include "DevsimControl.h"
#include "DevsimFixture.h"
#include "DevsimPersonality.h"

#include "Corvane.h"
#include "TestTime.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace devsim;

// Takes one simulator through refused and accepted logins, requests, a talk channel and control
// commands. The garbage comes first, so the logins that follow show that the process is still
// serving.
TEST(DevsimProcess, ServesLoginsAndSurvivesGarbage) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    ASSERT_NE(sim.devicePort("dvr"), 0);
    EXPECT_EQ(sim.devicePort("nope"), 0);

    // Garbage on a device port closes that connection only.
    auto junk = DevsimConnection::connectTo("127.0.0.1", sim.devicePort("dvr"), 2000);
    ASSERT_TRUE(junk);
    // The text starts with the right magic, so the refusal has to come from the rest of the head.
    // Read as a length, four X bytes are 0x58585858, far above the payload limit.
    const char text[] = "VDXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
    // MSG_NOSIGNAL keeps a connection already closed by the peer from ending the test program with
    // SIGPIPE.
    ASSERT_GT(::send(junk->fd(), text, sizeof text, MSG_NOSIGNAL), 0);
    Message m;
    EXPECT_FALSE(junk->read(m, 5000));

    std::shared_ptr<DevsimSession> session;
    EXPECT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "bad", 2000, session),
              ResultBadPassword);
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", 2000, session), ResultOk);
    EXPECT_EQ(session->description().name, "Test DVR");
    EXPECT_EQ(session->description().channels, 4);
    // Started without handlers, as this test looks at no events; the requests below come after it.
    session->start(nullptr, nullptr);
    Writer args;
    args.i32(0).i32(1);
    EXPECT_EQ(session->request(OpKeyFrame, args.data(), nullptr, 2000), ResultOk);
    Writer out;
    out.i32(0).i32(1);
    std::vector<uint8_t> state;
    ASSERT_EQ(session->request(OpAlarmOutput, out.data(), &state, 2000), ResultOk);
    Writer read;
    // The value -1 asks for the state without setting it, so the reply still holds the 1 written
    // by the request before.
    read.i32(0).i32(-1);
    ASSERT_EQ(session->request(OpAlarmOutput, read.data(), &state, 2000), ResultOk);
    EXPECT_EQ(state, std::vector<uint8_t>{1});
    Writer beyond;
    beyond.i32(1).i32(1); // the DVR has one output
    EXPECT_EQ(session->request(OpAlarmOutput, beyond.data(), &state, 2000), ResultBadArgument);
    // A media channel needs the token of a live login.
    std::shared_ptr<DevsimMedia> media;
    // open is given the address and port again, so the token is what ties the media channel to the
    // login. One more than the login's own token is refused.
    EXPECT_EQ(DevsimMedia::open("127.0.0.1", sim.devicePort("dvr"), session->token() + 1, MediaTalk, {}, 2000, media),
              ResultBadToken);
    ASSERT_EQ(DevsimMedia::open("127.0.0.1", sim.devicePort("dvr"), session->token(), MediaTalk, {}, 2000, media),
              ResultOk);
    // Talk: every block is logged as received and echoed back as audio data.
    std::mutex echoLock;
    std::vector<std::vector<uint8_t>> echoes;
    // The handler runs while the test goes on sending, so echoes is touched only under echoLock.
    // The data is copied into it, and types other than audio are ignored.
    media->start(
        [&](uint16_t type, uint32_t, uint32_t, const uint8_t* data, size_t size) {
            std::lock_guard<std::mutex> lock(echoLock);
            if (type == DataAudio)
                echoes.emplace_back(data, data + size);
        },
        nullptr);
    // Blocks of 11, 10 and 3 bytes: an 8-byte head with three equal payload bytes, the same with
    // two different ones, and one too short for a head. The device has to take all three as they
    // are.
    const std::vector<uint8_t> blocks[] = {{0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0x03, 0x00, 0xD5, 0xD5, 0xD5},
                                           {0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0x02, 0x00, 0xD5, 0x55},
                                           {0x00, 0x00, 0x01}};
    for (const std::vector<uint8_t>& block : blocks)
        ASSERT_TRUE(media->sendTalk(block.data(), block.size()));
    auto echoCount = [&] {
        std::lock_guard<std::mutex> lock(echoLock);
        return echoes.size();
    };
    // Echoes come back asynchronously; this waits up to 100 times 20 ms, two seconds, and the
    // comparison below reports what is missing.
    for (int i = 0; i < 100 && echoCount() < 3; ++i)
        usleep(20000);
    {
        std::lock_guard<std::mutex> lock(echoLock);
        EXPECT_EQ(echoes, std::vector<std::vector<uint8_t>>(std::begin(blocks), std::end(blocks)));
    }
    // An entry is the size, up to eight leading bytes in hex, and the payload: its byte when all
    // are equal (D5), a star when they differ (D5 55), a dash when there is none.
    EXPECT_EQ(sim.command("talklog dvr"), "OK 11:000001F00E020300:D5 10:000001F00E020200:* 3:000001:-");
    EXPECT_EQ(sim.command("talklog dvr"), "OK"); // read once
    EXPECT_EQ(sim.command("talklog all").substr(0, 3), "ERR");
    EXPECT_EQ(sim.command("streams dvr"), "OK talk");
    media->close();
    // The device notices the closed channel some time after close returns, so the list is polled
    // instead of being read once.
    for (int i = 0; i < 100 && sim.command("streams dvr") != "OK"; ++i)
        usleep(20000);
    EXPECT_EQ(sim.command("streams dvr"), "OK");
    session->close();

    EXPECT_EQ(sim.command("where DEVSIM-NVR-1"), "OK " + std::to_string(sim.devicePort("nvr")));
    EXPECT_EQ(sim.command("where nothing"), "ERR unknown device id");
    // Channels count from 0 here, so 4 is the first number outside a device with four channels.
    EXPECT_EQ(sim.command("motion dvr 4 on"), "ERR channel out of range");
    EXPECT_EQ(sim.command("fly dvr"), "ERR unknown command");
    EXPECT_EQ(sim.command("refuse dvr maybe").substr(0, 3), "ERR");
    EXPECT_EQ(controlCommand("127.0.0.1", sim.controlPort(), "list").substr(0, 2), "OK");
}

// Runs velmo-devsim on an INI text; its exit status and standard error.
static std::pair<int, std::string> runWithIni(const std::string& ini) {
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/devsim-ini-XXXXXX";
    if (!mkdtemp(dir))
        return {-1, "mkdtemp"};
    std::string path = std::string(dir) + "/bad.ini";
    FILE* f = fopen(path.c_str(), "w");
    fputs(ini.c_str(), f);
    fclose(f);
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output is dropped. The other way round both would go to /dev/null.
    std::string command = std::string(VELMO_DEVSIM_PROGRAM) + " " + path + " 2>&1 >/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    // Reads until the program closes its standard error, in practice until it exits. A program
    // that accepted the INI and went on serving would hold the test here, so this helper suits
    // only files that are refused.
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int status = p ? pclose(p) : -1;
    unlink(path.c_str());
    rmdir(dir);
    // A program ended by a signal, or one that popen could not start, gives -1, which no case
    // expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(DevsimProcess, RefusesBadDeviceFiles) {
    // Sections d0 to d253 make 254 devices, one more than the limit.
    std::string tooMany;
    for (int i = 0; i < 254; ++i)
        tooMany += "[d" + std::to_string(i) + "]\n";
    // The message has to be part of what the program prints. For the ranges: 8 channels with 4 IP
    // ones leave 4 analog, numbered 1 to 4, which meet IP numbers 3 to 6; and 8 IP channels from
    // 250 would end at 257, past 255.
    struct Case {
        const char* ini;
        const char* message;
    } cases[] = {
        {"[General]\nControlPort=0\n", "no device"},
        {"[a]\nKind=TOASTER\n", "bad value for Kind"},
        {"[a]\nChannels=33\n", "bad value for Channels"},
        {"[a]\nAlarmOutputs=40\n", "bad value for AlarmOutputs"},
        {"[General]\nMainSize=700x576\n[a]\n", "bad value for MainSize"},
        {"[a]\nDeviceId=X\n[b]\nDeviceId=X\n", "given twice"},
        {"[a]\njunk line\n", "expected key=value"},
        {"[a]\nChanels=4\n", "unknown key Chanels in [a]"},
        {"[General]\nFrameRat=25\n[a]\n", "unknown key FrameRat in [General]"},
        {"[a]\nTypeCode=70000\n", "bad value for TypeCode"},
        {"[a]\nReportedAnalog=256\n", "bad value for ReportedAnalog"},
        {"[a]\nChannels=4\nIpChannels=8\n", "more IpChannels than Channels"},
        {"[a]\nChannels=8\nIpChannels=4\nFirstAnalog=1\nFirstIp=3\n", "ranges overlap"},
        {"[a]\nChannels=8\nIpChannels=8\nFirstIp=250\n", "ranges overlap or pass 255"},
        {"[a]\nMaker=gtnet\nChannels=2\n", "a gtnet device has Channels=1"},
        {tooMany.c_str(), "more than 253 devices"}, // one own address of 127.0.0.2 .. 254 each
    };
    for (const Case& c : cases) {
        auto [status, err] = runWithIni(c.ini);
        EXPECT_EQ(status, 1) << c.ini;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.ini << " -> " << err;
    }
}

namespace {

// A Hikvision NVR (IP channels from SDK number 33) beside a device of the maker's own.
std::vector<DevsimDeviceSpec> makerDevices() {
    // Eight channels, four of them IP, so analog ones take SDK numbers 1 to 4 and IP ones 33 to
    // 36. ReportedAnalog differs from the true count of 4 on purpose, so that a test can tell the
    // two apart.
    DevsimDeviceSpec hik =
        DevsimFixture::makerDevice("hik", "hikvision", "NVR", 8, 4, "02:48:00:00:00:01",
                                   {"TypeCode=27", "FirstAnalog=1", "FirstIp=33", "ReportedAnalog=255"});
    hik.name = "Hik NVR";
    return {hik, DevsimFixture::makerDevice("own", "native", "DVR", 4, 0, "02:56:00:00:00:01", {})};
}

// A login to a device of the simulator, reading its answers.
std::shared_ptr<DevsimSession> loginTo(const DevsimFixture& sim, const std::string& key) {
    std::shared_ptr<DevsimSession> session;
    // A failed login gives nullptr, which callers assert on before using the session.
    if (DevsimSession::login("127.0.0.1", sim.devicePort(key), "admin", "admin", 2000, session) != ResultOk)
        return nullptr;
    session->start(nullptr, nullptr);
    return session;
}

// Every datagram answering one search request on the simulator's search port; senders receives the
// address each came from.
std::vector<std::vector<uint8_t>> lanSearch(int port, const std::vector<uint8_t>& request,
                                            std::vector<std::string>* senders = nullptr) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<std::vector<uint8_t>> answers;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 500 ms count from the last datagram, not from the request, so any number of answers
        // is collected and the search ends after half a second of silence. Each call therefore
        // takes at least that long.
        if (::poll(&p, 1, 500) <= 0)
            break;
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue;
        answers.emplace_back(buf, buf + n);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        // Added once per stored answer, so senders[i] belongs to answers[i] when the caller passes
        // an empty list.
        if (senders)
            senders->push_back(text);
    }
    ::close(fd);
    return answers;
}

} // namespace

// A full disk is an event of its disk, for logins whose alarm channel is open.
TEST(DevsimProcess, DiskFullEvents) {
    DevsimDeviceSpec cam = DevsimFixture::makerDevice("cam", "gtnet", "IPC", 1, 0, "02:47:00:00:00:01", {"Disks=2"});
    DevsimFixture sim({cam});
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("cam"), "admin", "admin", 2000, session), ResultOk);
    std::mutex mutex;
    std::vector<std::tuple<int, int, int>> events;
    session->start(
        [&](int kind, int channel, int state) {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(kind, channel, state);
        },
        nullptr);
    Writer open;
    // The value 1 opens the alarm channel. The answer is awaited before the disk is filled, as
    // events go only to logins whose channel is already open.
    open.u8(1);
    ASSERT_EQ(session->request(OpAlarmChannel, open.data(), nullptr, 2000), ResultOk);
    // Disks count from 0: with two of them, 1 is the last and 2 is refused. The refusal speaks of
    // a channel because the disk number travels in the event's channel field.
    EXPECT_EQ(sim.command("diskfull cam 1 on"), "OK");
    EXPECT_EQ(sim.command("diskfull cam 2 on"), "ERR channel out of range");
    // The event arrives on its own after the command has been answered, so it is awaited for up to
    // two seconds.
    for (int waited = 0; waited < 2000; waited += 10) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!events.empty())
                break;
        }
        usleep(10000);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The middle value is the disk number, and state 0 stands for the condition being raised. The
    // refused command must have added nothing.
    EXPECT_EQ(events, (std::vector<std::tuple<int, int, int>>{{EventDiskFull, 1, 0}}));
    session->close();
}

// A device flooding events: every one of them reaches the login with an open alarm channel, raised
// and cleared in turn, also on an input the device does not have (as a hostile device names it); bad
// commands are refused.
TEST(DevsimProcess, FloodsEvents) {
    DevsimFixture sim(DevsimFixture::defaultDevices());
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", 2000, session), ResultOk);
    std::mutex mutex;
    std::vector<std::tuple<int, int, int>> events;
    session->start(
        [&](int kind, int channel, int state) {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(kind, channel, state);
        },
        nullptr);
    Writer open;
    open.u8(1);
    ASSERT_EQ(session->request(OpAlarmChannel, open.data(), nullptr, 2000), ResultOk);
    // An odd count ends on a raised event: indexes 0 to 20000 alternate between state 0 and 1, and
    // the last one is 0. The alarm flood that follows starts at 0 again.
    constexpr int kCount = 20001;
    EXPECT_EQ(controlCommand("127.0.0.1", sim.controlPort(), "flood dvr videoloss 2 " + std::to_string(kCount), 60000),
              "OK " + std::to_string(kCount));
    // In turn: a channel past 16 bits, a negative one, an unknown event, a count of zero, no
    // count, and an unknown device. None may add an event, or the exact total below would be off.
    for (const char* bad : {"flood dvr videoloss 65536 10", "flood dvr videoloss -1 10", "flood dvr smoke 2 10",
                            "flood dvr videoloss 2 0", "flood dvr videoloss 2", "flood nobody videoloss 2 10"})
        EXPECT_EQ(sim.command(bad).compare(0, 3, "ERR"), 0) << bad;
    EXPECT_EQ(sim.command("flood dvr alarm 40 3"), "OK 3"); // the DVR has 4 inputs
    // Waits up to 20 seconds for all 20004 events, since the control replies do not wait for this
    // handler to have seen them.
    for (int waited = 0; waited < 20000; waited += 10) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (events.size() >= size_t(kCount + 3))
                break;
        }
        usleep(10000);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Has to be an assertion: the loops below index up to this size.
    ASSERT_EQ(events.size(), size_t(kCount + 3));
    // Stops at the first mismatch, because one lost event shifts the states of all later ones and
    // would print thousands of failures.
    for (size_t i = 0; i < size_t(kCount); ++i)
        ASSERT_EQ(events[i], std::make_tuple(int(EventVideoLoss), 2, int(i % 2))) << i;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(events[size_t(kCount) + i], std::make_tuple(int(EventAlarmInput), 40, int(i % 2))) << i;
    session->close();
}

// Every Login message a device receives is counted, whatever its answer, and every Logout request; a
// device that holds logins reads them and answers nothing, keeping the connection open, until the hold
// ends.
TEST(DevsimProcess, CountsLoginsAndHoldsThemUnanswered) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    const int dvr = sim.devicePort("dvr");
    EXPECT_EQ(sim.command("logins dvr"), "OK 0");
    std::shared_ptr<DevsimSession> session;
    EXPECT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "bad", 2000, session), ResultBadPassword);
    ASSERT_TRUE(sim.refuseLogins("dvr", true));
    EXPECT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 2000, session), ResultRefused);
    ASSERT_TRUE(sim.refuseLogins("dvr", false));
    ASSERT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 2000, session), ResultOk);
    session->close();
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("nvr"), "admin", "admin", 2000, session), ResultOk);
    session->close();
    // The wrong password, the refused login and the accepted one make three.
    EXPECT_EQ(sim.loginAttempts("dvr"), 3);
    EXPECT_EQ(sim.command("logins nvr"), "OK 1");
    EXPECT_EQ(sim.command("logins ipc"), "OK 0");
    // The sum over the devices: 3 for the DVR, 1 for the NVR and 0 for the camera.
    EXPECT_EQ(sim.command("logins all"), "OK 4");
    // reset answers with the count it clears, so reading and clearing are one command.
    EXPECT_EQ(sim.command("logins dvr reset"), "OK 3");
    EXPECT_EQ(sim.command("logins dvr"), "OK 0");
    EXPECT_EQ(sim.command("logins dvr later").substr(0, 3), "ERR");
    EXPECT_EQ(sim.command("logins nope").substr(0, 3), "ERR");

    // Logout requests are counted apart, whatever follows them.
    EXPECT_EQ(sim.logouts("dvr"), 0);
    // Still 0 above although sessions were closed: close alone sends no Logout request. Each round
    // here sends one, and also adds a login, which is why the login count is 2 when it is reset
    // further down.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 2000, session), ResultOk);
        session->start(nullptr, nullptr);
        EXPECT_EQ(session->request(OpLogout, {}, nullptr, 2000), ResultOk);
        session->close();
    }
    EXPECT_EQ(sim.logouts("dvr"), 2);
    EXPECT_EQ(sim.command("logouts nvr"), "OK 0");
    EXPECT_EQ(sim.command("logouts all"), "OK 2");
    EXPECT_EQ(sim.command("logouts dvr reset"), "OK 2");
    EXPECT_EQ(sim.logouts("dvr"), 0);
    EXPECT_EQ(sim.command("logouts dvr later").substr(0, 3), "ERR");
    ASSERT_EQ(sim.command("logins dvr reset"), "OK 2");

    // A held login: read (and counted), never answered, its connection left open.
    EXPECT_EQ(sim.command("hold dvr maybe").substr(0, 3), "ERR");
    ASSERT_TRUE(sim.holdLogins("dvr", true));
    // status takes the device id, not the fixture's key. It tells -1 while logins are held and 0
    // once they are released.
    EXPECT_EQ(sim.command("status DEVSIM-DVR-1"), "OK -1");
    EXPECT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 300, session), ResultTimeout)
        << "the client's own time-out ends the call";
    // A bare connection shows what login hides: whether the device keeps the connection open after
    // the time has run out. The payload is the user name and the password as two strings.
    auto held = DevsimConnection::connectTo("127.0.0.1", dvr, 2000);
    ASSERT_TRUE(held);
    Writer credentials;
    credentials.str("admin").str("admin");
    ASSERT_TRUE(held->send(MsgLogin, credentials.data()));
    Message m;
    bool timedOut = false;
    // read returns false both on a time-out and on a closed connection; only timedOut tells them
    // apart.
    EXPECT_FALSE(held->read(m, 300, &timedOut));
    EXPECT_TRUE(timedOut) << "the device closed the held login";
    // Since the reset, the login that timed out and the one sent by hand have been counted, though
    // neither got an answer.
    EXPECT_EQ(sim.loginAttempts("dvr"), 2);

    // Released: later logins are answered; the held connection still waits until it is dropped.
    ASSERT_TRUE(sim.holdLogins("dvr", false));
    EXPECT_EQ(sim.command("status DEVSIM-DVR-1"), "OK 0");
    ASSERT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 2000, session), ResultOk);
    session->close();
    EXPECT_EQ(sim.loginAttempts("dvr"), 3);
    ASSERT_TRUE(sim.dropAll("dvr"));
    // Cleared before the second read, so that the true left by the first cannot pass for its
    // result.
    timedOut = false;
    EXPECT_FALSE(held->read(m, 5000, &timedOut));
    EXPECT_FALSE(timedOut) << "a drop closes the held connection";
}

// A site switched off and on again: a device's port, held for a moment by another socket (as a
// client's outgoing connection can be given that number), is taken once it is free.
TEST(DevsimProcess, ResumesOnAPortThatIsBusyForAMoment) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    const int dvr = sim.devicePort("dvr");
    sim.suspend();
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(dvr));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The bind succeeds only if suspend has really let go of the port, so this checks that half as
    // well.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(holder, 1), 0);
    // Frees the port half a second later, while resume below is at work. resume has to keep
    // trying: giving up at the first failed bind would fail the test.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(holder);
    });
    const bool resumed = sim.resume(&error);
    // The result is kept and the thread joined before the assertion. An assertion that fails
    // returns at once, and destroying a thread that has not been joined ends the program.
    release.join();
    ASSERT_TRUE(resumed) << error;
    EXPECT_EQ(sim.devicePort("dvr"), dvr);
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", dvr, "admin", "admin", 2000, session), ResultOk);
    session->close();
}

TEST(DevsimProcess, MakerPersonalityAndMakerSearch) {
    DevsimFixture sim(makerDevices());
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session = loginTo(sim, "hik");
    ASSERT_TRUE(session);
    std::vector<uint8_t> data;
    ASSERT_EQ(session->request(OpPersonality, {}, &data, 2000), ResultOk);
    Reader r(data);
    MakerPersonality p;
    ASSERT_TRUE(p.read(r));
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(p.maker, "hikvision");
    // The reported analog count is 255, while analogChannels holds the true 4, from 8 channels
    // less 4 IP ones.
    EXPECT_EQ(p.typeCode, 27);
    EXPECT_EQ(p.analogChannels, 4);
    EXPECT_EQ(p.reportedAnalog, 255);
    EXPECT_EQ(p.ipChannels, 4);
    EXPECT_EQ(p.firstIp, 33);
    // Pairs of SDK number and device channel. Analog 1 to 4 map to 0 to 3, and IP 33 to 36
    // continue with 4 to 7. The numbers just outside each range (0, 5, 32, 37) give -1.
    const int sdkToDevice[][2] = {{1, 0}, {4, 3}, {5, -1}, {0, -1}, {33, 4}, {36, 7}, {37, -1}, {32, -1}};
    for (const auto& c : sdkToDevice)
        EXPECT_EQ(p.deviceChannel(c[0]), c[1]) << c[0];
    session->close();

    // Each maker's search finds its own devices only.
    Writer hikSearch;
    // A search request is an 8-byte head followed by the maker's name as a string.
    hikSearch.data().assign(kMakerSearchHead, kMakerSearchHead + 8);
    hikSearch.str("hikvision");
    // Each device answers from its own loopback address, which its answer gives and where it takes
    // logins too.
    std::vector<std::string> senders;
    auto answers = lanSearch(sim.searchPort(), hikSearch.data(), &senders);
    ASSERT_EQ(answers.size(), 1u);
    const std::string hikAddress = sim.deviceAddress("hik"), ownAddress = sim.deviceAddress("own");
    EXPECT_EQ(hikAddress, "127.0.0.2");
    EXPECT_EQ(ownAddress, "127.0.0.3");
    EXPECT_EQ(senders, std::vector<std::string>{hikAddress});
    ASSERT_EQ(memcmp(answers[0].data(), kMakerAnswerHead, 8), 0);
    // The entry starts after the 8-byte head that was just compared.
    Reader e(answers[0].data() + 8, answers[0].size() - 8);
    MakerLanEntry entry;
    ASSERT_TRUE(entry.read(e));
    EXPECT_EQ(entry.name, "Hik NVR");
    EXPECT_EQ(entry.mac, "02:48:00:00:00:01");
    EXPECT_EQ(entry.port, sim.devicePort("hik"));
    EXPECT_EQ(entry.typeCode, 27);
    EXPECT_EQ(entry.address, hikAddress);
    // The native search is the head alone: seven characters and a zero byte, with no maker name
    // after it.
    std::vector<uint8_t> nativeSearch(8, 0);
    memcpy(nativeSearch.data(), "VDSRCH1", 7);
    senders.clear();
    answers = lanSearch(sim.searchPort(), nativeSearch, &senders);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(senders, std::vector<std::string>{ownAddress});
    CorvaneLanEntry lan;
    ASSERT_EQ(answers[0].size(), 8 + sizeof lan);
    // The native answer carries the SDK structure as raw bytes. It is copied out because the bytes
    // in the buffer need not be aligned for it.
    memcpy(&lan, answers[0].data() + 8, sizeof lan);
    EXPECT_STREQ(lan.net.mac, "02:56:00:00:00:01");
    // The address is kept in network byte order, so the expected one goes through htonl; the port
    // is compared as it stands.
    EXPECT_EQ(lan.net.ipAddress, htonl(0x7F000003));
    EXPECT_EQ(lan.net.servicePort, sim.devicePort("own"));
    for (const char* key : {"hik", "own"}) {
        std::shared_ptr<DevsimSession> own;
        EXPECT_EQ(DevsimSession::login(sim.deviceAddress(key), sim.devicePort(key), "admin", "admin", 2000, own),
                  ResultOk)
            << key;
        if (own)
            own->close();
    }
}

TEST(DevsimProcess, PtzLogStreamsAndTourPoints) {
    DevsimFixture sim(makerDevices());
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session = loginTo(sim, "hik");
    ASSERT_TRUE(session);
    // Packs one command in the order the device reads it: channel, code, three arguments, and a
    // stop flag as one byte.
    auto ptz = [&](int channel, int code, int a, int b, int c, bool stop) {
        Writer w;
        w.i32(channel).i32(code).i32(a).i32(b).i32(c).u8(stop ? 1 : 0);
        return session->request(OpPtz, w.data(), nullptr, 2000);
    };
    EXPECT_EQ(sim.command("ptzlog hik"), "OK");
    EXPECT_EQ(ptz(2, 0, 3, 0, 0, false), ResultOk);
    EXPECT_EQ(ptz(2, 17, 5, 0, 0, false), ResultOk); // preset 5
    // Tour 1: point 1 preset 5, its dwell 9 and speed 4; a point two past the end is refused.
    struct Step {
        int code, a, b, c;
        int32_t result;
    } steps[] = {
        {31, 1, 1, 5, ResultOk},     {32, 1, 1, 9, ResultOk},     {33, 1, 1, 4, ResultOk},
        {31, 1, 3, 5, ResultFailed}, {31, 1, 2, 6, ResultFailed}, // preset 6 does not exist
        {32, 1, 2, 9, ResultFailed},
    };
    for (const Step& s : steps)
        EXPECT_EQ(ptz(2, s.code, s.a, s.b, s.c, false), s.result) << s.code << " " << s.b;
    const std::string log = sim.command("ptzlog hik");
    // An entry is channel, code, three arguments and the stop flag. The 29 characters cover the
    // two commands sent first and the channel of the third; the rest is left open.
    EXPECT_EQ(log.substr(0, 29), "OK 2:0:3:0:0:0 2:17:5:0:0:0 2");
    EXPECT_EQ(sim.command("ptzlog hik"), "OK"); // read once
    EXPECT_EQ(sim.command("ptzlog all").substr(0, 3), "ERR");

    Writer w;
    // The request names the configuration, the channel and the size of the structure the caller
    // expects.
    w.i32(CORVANE_CFG_PTZ).i32(2).i32(static_cast<int32_t>(sizeof(CorvanePtzState)));
    std::vector<uint8_t> data;
    ASSERT_EQ(session->request(OpGetConfig, w.data(), &data, 2000), ResultOk);
    auto state = std::make_unique<CorvanePtzState>();
    // The size is asserted before the copy, which would otherwise read past a shorter reply.
    ASSERT_EQ(data.size(), sizeof *state);
    memcpy(state.get(), data.data(), sizeof *state);
    ASSERT_EQ(state->tourCount, 1);
    // One tour with one point: the refused steps must have left nothing behind.
    ASSERT_EQ(state->tours[0].pointCount, 1);
    EXPECT_EQ(state->tours[0].points[0].preset, 5);
    EXPECT_EQ(state->tours[0].points[0].dwell, 9);
    EXPECT_EQ(state->tours[0].points[0].speed, 4);

    EXPECT_EQ(sim.command("streams hik"), "OK");
    Writer live;
    // Channel 6, stream 1, which the control port lists as 6:sub.
    live.i32(6).i32(1);
    std::shared_ptr<DevsimMedia> media;
    ASSERT_EQ(
        DevsimMedia::open("127.0.0.1", sim.devicePort("hik"), session->token(), MediaLive, live.data(), 2000, media),
        ResultOk);
    EXPECT_EQ(sim.command("streams hik"), "OK 6:sub");
    media->close();
    for (int i = 0; i < 100 && sim.command("streams hik") != "OK"; ++i)
        usleep(20000);
    EXPECT_EQ(sim.command("streams hik"), "OK");
    session->close();
}

// A request to a device that has gone quiet waits as long as asked, and in the sanitizer builds as
// much longer as their time scale (VELMO_TEST_TIME_SCALE) says: the simulated device is that much slower.
TEST(DevsimProcess, RequestWaitGrowsWithTheTimeScale) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", 2000, session), ResultOk);
    session->start(nullptr, nullptr);
    ASSERT_TRUE(sim.goSilent("dvr"));
    const char* const kept = std::getenv("VELMO_TEST_TIME_SCALE");
    // Copied at once, since the setenv calls below may invalidate the string getenv returned. kept
    // itself serves from then on only to tell whether the variable was set.
    const std::string keptScale = kept ? kept : "";
    for (const int scale : {1, 4}) {
        SCOPED_TRACE(scale);
        ::setenv("VELMO_TEST_TIME_SCALE", std::to_string(scale).c_str(), 1);
        Writer args;
        args.i32(0).i32(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session->request(OpKeyFrame, args.data(), nullptr, 150), ResultTimeout);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Scale 1 has to wait at least 150 ms and scale 4 at least 600. There is no upper bound,
        // because a loaded machine may take longer.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 150 * scale);
    }
    // Put back, or removed if it was not set, because the environment is shared by the tests that
    // run later in this process.
    if (kept)
        ::setenv("VELMO_TEST_TIME_SCALE", keptScale.c_str(), 1);
    else
        ::unsetenv("VELMO_TEST_TIME_SCALE");
    EXPECT_TRUE(sim.comeBack("dvr"));
    session->close();
}

// A decoder seeded from a file of channel sources serves them as SDK configuration 79, keeps what a
// client writes and tells it on the control port; a seed file with a wrong line stops the start.
TEST(DevsimProcess, DecoderKeepsItsChannelSources) {
    char folder[] = "/tmp/devsim-tours-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string seed = std::string(folder) + "/tours.txt";
    {
        FILE* file = std::fopen(seed.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The output line asks for three sources and the file describes two, so the third has to
        // show up as an empty entry. The name of the first holds a space, which tests that the
        // rest of the line is taken as the name.
        std::fputs("; two sources on output 0\noutput 0 1 0 1 3\n"
                   "entry 0 0 1 10.1.2.3 8000 2 0 admin pw Gate cam\n"
                   "entry 0 1 0 10.1.2.4 554 0 1 root pw2 Yard\n",
                   file);
        std::fclose(file);
    }
    DevsimDeviceSpec decoder;
    decoder.key = "decoder";
    decoder.kind = "NVR";
    decoder.channels = 4;
    decoder.ipChannels = 4;
    decoder.alarmInputs = 0;
    decoder.extraKeys = {"Tours=" + seed};
    DevsimFixture sim({decoder});
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    // Spaces in a name come back as underscores, so the reply can still be split at spaces. User
    // names and passwords are not part of it.
    EXPECT_EQ(sim.command("tour decoder 0"),
              "OK enable=1 mode=0 stay=0 selected=1 count=3 0:1:10.1.2.3:8000:2:0:0:Gate_cam "
              "1:0:10.1.2.4:554:0:1:0:Yard 2:0::0:0:0:0:");
    EXPECT_EQ(sim.command("tour decoder 1"), "OK enable=0 mode=0 stay=0 selected=0 count=0");
    EXPECT_EQ(sim.command("tour decoder 32").rfind("ERR", 0), 0u);

    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("decoder"), "admin", "admin", 2000, session), ResultOk);
    session->start(nullptr, nullptr);
    Writer get;
    // Configuration 79 for output 0, with the record size in bytes.
    get.i32(79).i32(0).i32(2296);
    std::vector<uint8_t> record;
    ASSERT_EQ(session->request(OpGetConfig, get.data(), &record, 2000), ResultOk);
    ASSERT_EQ(record.size(), 2296u);
    // The record is a 24-byte head followed by sources of 284 bytes each, eight of them in 2296
    // bytes. The address lies 129 bytes into a source, and a source's first byte is its enabled
    // flag, so 24 + 284 is the flag of the second one.
    EXPECT_STREQ(reinterpret_cast<const char*>(&record[24 + 129]), "10.1.2.3");
    // The second source enabled, as a client writes the record back.
    record[24 + 284] = 1;
    Writer set;
    set.i32(79).i32(0).bytes(record.data(), record.size());
    ASSERT_EQ(session->request(OpSetConfig, set.data(), nullptr, 2000), ResultOk);
    // The leading space ties the match to the start of an entry; its flag has gone from 0 to 1 and
    // the rest is as seeded.
    EXPECT_EQ(sim.command("tour decoder 0").find(" 1:1:10.1.2.4:554:0:1:0:Yard") != std::string::npos, true);
    sim.stop();

    FILE* file = std::fopen(seed.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Source 9 lies beyond the eight that fit in a record, so the start has to fail instead of
    // dropping the line.
    std::fputs("entry 0 9 1 10.1.2.3 8000 2 0 admin pw Gate\n", file);
    std::fclose(file);
    DevsimFixture broken({decoder});
    EXPECT_FALSE(broken.start(&error));
    // The file goes first, because rmdir removes only empty folders.
    std::remove(seed.c_str());
    rmdir(folder);
}

// A device that stops reading talk data: once the socket is full, a send gives up within the talk's
// send limit and shuts the talk down, so the device sees it end and every later send fails at once.
TEST(DevsimProcess, ATalkToADeviceThatStopsReadingEndsAtTheSendLimit) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    std::shared_ptr<DevsimSession> session;
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", 2000, session), ResultOk);
    session->start(nullptr, nullptr);
    std::shared_ptr<DevsimMedia> media;
    ASSERT_EQ(DevsimMedia::open("127.0.0.1", sim.devicePort("dvr"), session->token(), MediaTalk, {}, 2000, media),
              ResultOk);
    media->start(nullptr, nullptr);
    ASSERT_EQ(sim.command("deaf dvr on"), "OK");
    // Up to 100000 blocks of 60000 bytes, about 6 GB, far more than socket buffers take, so the
    // sender is bound to meet a full socket.
    const std::vector<uint8_t> block(60000, 0xD5);
    std::atomic<bool> failed{false};
    // Sends from its own thread, so that a send that blocks cannot keep the test from noticing it.
    // failed is atomic because both threads use it.
    std::thread sender([&] {
        for (int i = 0; i < 100000 && !failed; ++i)
            failed = !media->sendTalk(block.data(), block.size());
    });
    const bool ended = velmotest::WaitUntil([&] { return failed.load(); }, 60000);
    if (!ended)
        sim.command("deaf dvr off"); // lets a send without a limit go on
    // Joined before the assertion, which would otherwise leave the function with the thread still
    // joinable and end the program.
    sender.join();
    ASSERT_TRUE(ended) << "the send to a device that reads nothing never gave up";
    // Sixteen bytes would fit far more easily than a whole block, so this failure shows that the
    // talk was shut down, not merely that the socket is full.
    EXPECT_FALSE(media->sendTalk(block.data(), 16)) << "the talk is over";
    // The device has to read again to reach the end of the talk; after that the stream leaves its
    // list, even though close has not been called yet.
    ASSERT_EQ(sim.command("deaf dvr off"), "OK");
    EXPECT_TRUE(velmotest::WaitUntil([&] { return sim.command("streams dvr") == "OK"; }));
    media->close();
    session->close();
}
