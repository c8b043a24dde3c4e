// The simulator process: start-up from an INI, control commands, and robustness against bytes
// that are not the protocol.
#include "DevsimClient.h"
#include "DevsimControl.h"
#include "DevsimFixture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace devsim;

TEST(DevsimProcess, ServesLoginsAndSurvivesGarbage) {
    DevsimFixture sim;
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    ASSERT_NE(sim.devicePort("dvr"), 0);
    EXPECT_EQ(sim.devicePort("nope"), 0);

    // Garbage on a device port closes that connection only.
    auto junk = DevsimConnection::connectTo("127.0.0.1", sim.devicePort("dvr"), 2000);
    ASSERT_TRUE(junk);
    const char text[] = "VDXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
    ASSERT_GT(::send(junk->fd(), text, sizeof text, MSG_NOSIGNAL), 0);
    Message m;
    EXPECT_FALSE(junk->read(m, 5000));

    std::shared_ptr<DevsimSession> session;
    EXPECT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "bad", 2000, session),
              ResultBadPassword);
    ASSERT_EQ(DevsimSession::login("127.0.0.1", sim.devicePort("dvr"), "admin", "admin", 2000, session), ResultOk);
    EXPECT_EQ(session->description().name, "Test DVR");
    EXPECT_EQ(session->description().channels, 4);
    session->start(nullptr, nullptr);
    Writer args;
    args.i32(0).i32(1);
    EXPECT_EQ(session->request(OpKeyFrame, args.data(), nullptr, 2000), ResultOk);
    Writer out;
    out.i32(0).i32(1);
    std::vector<uint8_t> state;
    ASSERT_EQ(session->request(OpAlarmOutput, out.data(), &state, 2000), ResultOk);
    Writer read;
    read.i32(0).i32(-1);
    ASSERT_EQ(session->request(OpAlarmOutput, read.data(), &state, 2000), ResultOk);
    EXPECT_EQ(state, std::vector<uint8_t>{1});
    Writer beyond;
    beyond.i32(1).i32(1); // the DVR has one output
    EXPECT_EQ(session->request(OpAlarmOutput, beyond.data(), &state, 2000), ResultBadArgument);
    // A media channel needs the token of a live login.
    std::shared_ptr<DevsimMedia> media;
    EXPECT_EQ(DevsimMedia::open("127.0.0.1", sim.devicePort("dvr"), session->token() + 1, MediaTalk, {}, 2000, media),
              ResultBadToken);
    EXPECT_EQ(DevsimMedia::open("127.0.0.1", sim.devicePort("dvr"), session->token(), MediaTalk, {}, 2000, media),
              ResultOk);
    session->close();

    EXPECT_EQ(sim.command("where DEVSIM-NVR-1"), "OK " + std::to_string(sim.devicePort("nvr")));
    EXPECT_EQ(sim.command("where nothing"), "ERR unknown device id");
    EXPECT_EQ(sim.command("motion dvr 4 on"), "ERR channel out of range");
    EXPECT_EQ(sim.command("fly dvr"), "ERR unknown command");
    EXPECT_EQ(sim.command("refuse dvr maybe").substr(0, 3), "ERR");
    EXPECT_EQ(controlCommand("127.0.0.1", sim.controlPort(), "list").substr(0, 2), "OK");
}

// Runs velmo-devsim on an INI text; its exit status and standard error.
static std::pair<int, std::string> runWithIni(const std::string& ini) {
    char dir[] = "/tmp/devsim-ini-XXXXXX";
    if (!mkdtemp(dir))
        return {-1, "mkdtemp"};
    std::string path = std::string(dir) + "/bad.ini";
    FILE* f = fopen(path.c_str(), "w");
    fputs(ini.c_str(), f);
    fclose(f);
    std::string command = std::string(VELMO_DEVSIM_PROGRAM) + " " + path + " 2>&1 >/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int status = p ? pclose(p) : -1;
    unlink(path.c_str());
    rmdir(dir);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(DevsimProcess, RefusesBadDeviceFiles) {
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
    };
    for (const Case& c : cases) {
        auto [status, err] = runWithIni(c.ini);
        EXPECT_EQ(status, 1) << c.ini;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.ini << " -> " << err;
    }
}
