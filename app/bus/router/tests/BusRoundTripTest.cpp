// The running bus: requests posted from user-interface threads come back once each through the
// callback into the event queue.
#include "CLogicMdl.h"
#include "CMainWidget.h"
#include "RuntimeState.h"
#include "UiEventCallback.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <thread>
#include <vector>

namespace {

// Takes events until count have arrived or a generous deadline passes.
QList<CommandMessage> TakeEvents(int count) {
    // The deadline covers the whole batch, not each event. On a timeout the list is shorter than
    // count, and the caller's comparison reports it.
    QList<CommandMessage> events;
    QElapsedTimer clock;
    clock.start();
    CommandMessage m;
    while (events.size() < count && clock.elapsed() < 30000) {
        if (RuntimeState::GetInstance()->TakeFirstEvent(&m) == 0)
            events.append(m);
        else
            QThread::msleep(1);
    }
    return events;
}

// Nothing more is in the queue once every bus thread has ended.
int EventsLeftAfterStop() {
    // The bus has to end before the counting: a module thread still running could add an event
    // after the queue was found empty.
    RuntimeState::GetInstance()->ReleaseLogicMdl();
    int left = 0;
    CommandMessage m;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&m) == 0)
        ++left;
    return left;
}

// Gives each test a running bus whose answers go through UiEventCallback into the event queue of
// the run-time state, from where TakeEvents polls them.
class BusRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        int marker = 1;
        // The factory must be in place before GetLogicMdl, whose first call uses it to create the
        // router and start its threads.
        CLogicMdl::InstallFactory();
        RuntimeState::GetInstance()->GetLogicMdl()->SetUiCallback(UiEventCallback, &marker);
    }
    // Tests that finish with EventsLeftAfterStop have released the bus already, so a second
    // release must do no harm.
    void TearDown() override { RuntimeState::GetInstance()->ReleaseLogicMdl(); }
};

} // namespace

TEST_F(BusRoundTrip, RequestGetsAnIdAndExactlyOneAnswer) {
    CommandMessage request;
    request.code = 202; // the login module: no such device
    request.deviceId = 12345;
    request.linkId = 77;
    // PostRequest writes the new id into the caller's message, which is what the answer is matched
    // against below.
    ASSERT_EQ(CMainWidget::PostRequest(&request), 0);
    EXPECT_GT(request.requestId, 0);

    const QList<CommandMessage> events = TakeEvents(1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().kind, kMessageResponse);
    EXPECT_EQ(events.first().requestId, request.requestId);
    EXPECT_EQ(events.first().linkId, 77);
    EXPECT_LT(events.first().result, 0);
    CommandMessage kept;
    // The posted request is still held under its id after the answer has arrived, with its
    // original fields.
    EXPECT_EQ(RuntimeState::GetInstance()->TakeRequest(request.requestId, &kept), 0);
    EXPECT_EQ(kept.deviceId, 12345);
    EXPECT_EQ(EventsLeftAfterStop(), 0);
}

TEST_F(BusRoundTrip, TwoPostingThreadsGetUniqueIdsAndOneAnswerEach) {
    constexpr int kPerThread = 300;
    // One code each for the live, configuration, talk and playback modules; 50 belongs to no
    // module and is answered by the router itself.
    const int codes[] = {160, 262, 353, 402, 50};
    // Each thread appends to its own list, so no lock is needed; the lists are read only after
    // both joins.
    std::vector<int> ids[2];
    auto poster = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            CommandMessage request;
            // Adding t shifts the second thread by one code, so at the same step the two threads
            // address different modules.
            request.code = codes[(i + t) % 5];
            CMainWidget::PostRequest(&request);
            ids[t].push_back(request.requestId);
        }
    };
    std::thread a(poster, 0), b(poster, 1);
    a.join();
    b.join();
    QSet<int> posted;
    for (const auto& list : ids)
        for (int id : list)
            posted.insert(id);
    // The set merges equal ids, so a size of 600 proves that no id was given out twice.
    ASSERT_EQ(posted.size(), 2 * kPerThread);

    const QList<CommandMessage> events = TakeEvents(2 * kPerThread);
    QSet<int> answered;
    for (const CommandMessage& e : events) {
        EXPECT_EQ(e.kind, kMessageResponse);
        EXPECT_FALSE(answered.contains(e.requestId)) << "answered twice: " << e.requestId;
        answered.insert(e.requestId);
    }
    // Equal sets rule out both a missing answer and an answer to a request that was not posted.
    EXPECT_EQ(answered, posted);
    EXPECT_EQ(EventsLeftAfterStop(), 0);
}

TEST_F(BusRoundTrip, AnswersOfOneModuleArriveInPostingOrder) {
    QList<int> posted;
    for (int i = 0; i < 200; ++i) {
        CommandMessage request;
        // All requests go to one module, whose queue keeps their order. Across different modules
        // the order of answers would depend on thread timing.
        request.code = 402;
        request.param1 = i;
        CMainWidget::PostRequest(&request);
        posted.append(request.requestId);
    }
    const QList<CommandMessage> events = TakeEvents(posted.size());
    ASSERT_EQ(events.size(), posted.size());
    for (int i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events.at(i).requestId, posted.at(i));
        EXPECT_EQ(events.at(i).param1, i);
    }
}

TEST(BusLifetime, PostingAfterReleaseIsDropped) {
    CLogicMdl::InstallFactory();
    ASSERT_NE(RuntimeState::GetInstance()->GetLogicMdl(), nullptr);
    RuntimeState::GetInstance()->ReleaseLogicMdl();
    CommandMessage notify;
    notify.code = 160;
    notify.kind = kMessageNotify;
    // After the release the run-time state reports the message as not delivered, while PostRequest
    // below still returns 0: its caller cannot tell from the result that the message was dropped.
    EXPECT_FALSE(RuntimeState::GetInstance()->PostToLogicMdl(notify));
    EXPECT_EQ(CMainWidget::PostRequest(&notify), 0);
}
