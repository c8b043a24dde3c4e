/*
 * Checks the step-by-step connectivity test against a scripted service. start launches a run for
 * one device id, and arriveAt is then polled per step: 0 means that the step has an answer,
 * written as text, and -1 that it is still open. Answers depend on the state of the run, so the
 * same step can later read "STOP" or "Failed".
 */
#include "vantor/TunlTest.h"

#include "ServiceDoubles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace vantor;
using namespace vantor::testing_doubles;

namespace {

class ConnectivityTest : public ServiceTest {
protected:
    sp<TunlTest> test;
    void SetUp() override {
        ServiceTest::SetUp();
        test = new TunlTest(service.get());
    }
    // Polls a step until it is answered; "(open)" when it stays open for 10 s.
    std::string answerOf(int step) {
        char text[64];
        for (int i = 0; i < 1000; ++i) {
            if (test->arriveAt(step, text, sizeof(text)) == 0)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(open)";
    }
};

TEST_F(ConnectivityTest, StoppedAndRefused) {
    // The buffer starts as "x" so that a "STOP" in it must have been written by arriveAt.
    char text[8] = "x";
    EXPECT_EQ(test->arriveAt(3, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "STOP");
    EXPECT_EQ(test->start(""), -1);
    EXPECT_EQ(test->start(nullptr), -1);
    EXPECT_EQ(test->arriveAt(5, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "STOP");
}

TEST_F(ConnectivityTest, OnlineDeviceAnswersOk) {
    ASSERT_EQ(test->start("dev1"), 0);
    EXPECT_EQ(test->start("dev1"), 1) << "already running";
    EXPECT_EQ(answerOf(5), "OK");
    EXPECT_EQ(answerOf(3), "OK");
    // An empty text is still an answer: arriveAt returned 0, or the helper would have given
    // "(open)".
    EXPECT_EQ(answerOf(8), "") << "no external address learnt yet";
    {
        std::lock_guard<std::mutex> g(script.m);
        script.extIP = "203.0.113.7";
    }
    EXPECT_EQ(answerOf(8), "203.0.113.7") << "whatever the network environment learnt";
    char text[8];
    EXPECT_EQ(test->arriveAt(1, text, sizeof(text)), -1) << "the location server was not looked up by name";
    test->stop();
    EXPECT_EQ(answerOf(5), "STOP");
}

TEST_F(ConnectivityTest, UnknownDeviceFailsAtTheRelayStepThenEverywhere) {
    {
        std::lock_guard<std::mutex> g(script.m);
        script.lbs["dev2"].result = -1;
    }
    ASSERT_EQ(test->start("dev2"), 0);
    EXPECT_EQ(answerOf(3), "OK") << "the location server did answer";
    EXPECT_EQ(answerOf(5), "Failed(-1)");
    // This step said "OK" two lines earlier, so a failure at one step overrides answers already
    // given by others.
    EXPECT_EQ(answerOf(3), "Failed") << "after the first failure every step fails";
    EXPECT_EQ(answerOf(1), "Failed");
    // Room for three characters and the terminator.
    char small[4];
    ASSERT_EQ(test->arriveAt(5, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "Fai") << "a cut answer is still terminated";
}

} // namespace
