// The router and the module base stepped by hand: where each code goes, the reply rule, the
// pending and parked tables, notification 101 and what happens after a stop.
#include "CConfigureMdl.h"
#include "CDevTalkMdl.h"
#include "CLogicMdl.h"
#include "CLoginDeviceMdl.h"
#include "CPlayBackMdl.h"
#include "CRealPlayMdl.h"

#include <gtest/gtest.h>

#include <QList>

#include <cstring>

namespace {

CommandMessage Message(int code, int kind) {
    CommandMessage m;
    m.code = code;
    m.kind = kind;
    return m;
}

// Which module queue a message landed in: its module id, or kModuleRouter when none.
int WhereQueued(CLogicMdl& logic) {
    const std::pair<CProcessBase*, int> modules[] = {
        {static_cast<CProcessBase*>(logic.RealPlayMdl()), kModuleRealPlay},
        {static_cast<CProcessBase*>(logic.DevTalkMdl()), kModuleDevTalk},
        {static_cast<CProcessBase*>(logic.PlayBackMdl()), kModulePlayBack},
        {static_cast<CProcessBase*>(logic.ConfigureMdl()), kModuleConfigure},
        {static_cast<CProcessBase*>(logic.LoginDeviceMdl()), kModuleLoginDevice},
    };
    // The router's id stands for no module found, which matches the value that the routing table
    // below uses for codes outside every range.
    int where = kModuleRouter;
    for (const auto& m : modules) {
        const QList<RoutedMessage> queued = m.first->QueuedMessages();
        if (!queued.isEmpty()) {
            // If an earlier queue held a message too, where has already changed and this check
            // fails.
            EXPECT_EQ(where, kModuleRouter) << "queued twice";
            where = m.second;
        }
    }
    return where;
}

// Collects what the router hands to the user interface. The user pointer carries the log itself,
// and each message is copied because the callback gets only a pointer into the routed message. In
// these tests the router is stepped by hand, so the callback runs on the test's own thread and
// needs no lock.
struct UiLog {
    QList<CommandMessage> messages;
    static int Callback(const CommandMessage* message, void* user) {
        static_cast<UiLog*>(user)->messages.append(*message);
        return 0;
    }
};

// A module whose handlers are scripted by the test.
class ScriptedModule : public CProcessBase {
public:
    explicit ScriptedModule(CProcessBase* router) : CProcessBase(router, false) {}
    int requestResult = 0;
    bool sendOwnReply = false;
    int responses = 0;
    int notifies = 0;

protected:
    // Offers both ways to answer a request: a reply the handler sends itself, with result 1, or
    // only a return value that the base class has to turn into a response. Result 1 differs from
    // every scripted return value, so a test can tell which of the two produced the response.
    int DealWithOneRequest(const RoutedMessage& request) override {
        if (sendOwnReply) {
            RoutedMessage reply;
            MakeReply(request, &reply, 1);
            Router()->Enqueue(reply);
        }
        return requestResult;
    }
    int DealWithNotify(const RoutedMessage&) override {
        ++notifies;
        return 0;
    }
    int DealWithResponse(const RoutedMessage&, const RoutedMessage&) override {
        ++responses;
        return 0;
    }
};

// A bare router that only collects what reaches it.
class CollectingRouter : public CProcessBase {
public:
    // Names itself as its router. Its thread is not started and the tests do not step it, so
    // replies and requests stay in its queue for inspection.
    CollectingRouter() : CProcessBase(this, true) {}
};

} // namespace

TEST(BusRouting, EveryCodeGoesToTheModuleOfItsRange) {
    // The rows sit on both sides of the range limits: 152 and 199 belong to the live module, 151
    // and 200 to none. Zero and negative codes must fall through to the router as well.
    const struct {
        int code;
        int module;
    } table[] = {
        {151, kModuleRouter},    {152, kModuleRealPlay},    {199, kModuleRealPlay},    {200, kModuleRouter},
        {201, kModuleRouter},    {202, kModuleLoginDevice}, {249, kModuleLoginDevice}, {250, kModuleRouter},
        {252, kModuleConfigure}, {349, kModuleConfigure},   {350, kModuleRouter},      {352, kModuleDevTalk},
        {399, kModuleDevTalk},   {400, kModuleRouter},      {402, kModulePlayBack},    {499, kModulePlayBack},
        {500, kModuleRouter},    {100, kModuleRouter},      {0, kModuleRouter},        {-5, kModuleRouter},
    };
    for (const auto& row : table) {
        for (int kind : {kMessageRequest, kMessageResponse, kMessageNotify}) {
            // A new bus for each code and kind keeps an earlier message from being counted.
            // Without threads nothing empties the queues between the step and the check.
            CLogicMdl logic(false);
            logic.PostFromUi(Message(row.code, kind));
            const QList<RoutedMessage> atRouter = logic.QueuedMessages();
            ASSERT_EQ(atRouter.size(), 1);
            // The destination is already set when the message is queued; the step afterwards only
            // acts on it.
            EXPECT_EQ(atRouter.first().source, kModuleUi);
            EXPECT_EQ(atRouter.first().destination, row.module) << "code " << row.code;
            EXPECT_EQ(logic.Step(), 0);
            EXPECT_EQ(WhereQueued(logic), row.module) << "code " << row.code << " kind " << kind;
        }
    }
}

TEST(BusRouting, ModuleAnswersUnhandledRequestOnceWithFailureAndKeepsFields) {
    CLogicMdl logic(false);
    UiLog ui;
    logic.SetUiCallback(&UiLog::Callback, &ui);
    CommandMessage request = Message(160, kMessageRequest);
    request.requestId = 42;
    request.linkId = 7;
    request.param1 = 3;
    // The value needs more than 32 bits, so a copy through a plain int on the way would change it.
    request.param5 = static_cast<intptr_t>(0x123456789LL);
    request.deviceId = 11;
    std::strcpy(request.text, "pane");
    logic.PostFromUi(request);
    // The first router step moves the request into the live module's queue.
    logic.Step();
    auto* live = static_cast<CProcessBase*>(logic.RealPlayMdl());
    // Step returns 0 after handling a message and 1 when the queue is empty, so the second call
    // shows that one request left nothing else behind in the module.
    EXPECT_EQ(live->Step(), 0);
    EXPECT_EQ(live->Step(), 1);
    // The failure reply went to the router's queue and reaches the callback only when the router
    // is stepped again.
    while (logic.Step() == 0) {
    }
    ASSERT_EQ(ui.messages.size(), 1);
    const CommandMessage& reply = ui.messages.first();
    EXPECT_EQ(reply.kind, kMessageResponse);
    EXPECT_EQ(reply.result, -1);
    EXPECT_EQ(reply.requestId, 42);
    EXPECT_EQ(reply.linkId, 7);
    EXPECT_EQ(reply.param1, 3);
    EXPECT_EQ(reply.param5, static_cast<intptr_t>(0x123456789LL));
    EXPECT_EQ(reply.deviceId, 11);
    EXPECT_STREQ(reply.text, "pane");
}

TEST(BusRouting, RequestOutsideEveryRangeIsAnsweredWithFailure) {
    CLogicMdl logic(false);
    UiLog ui;
    logic.SetUiCallback(&UiLog::Callback, &ui);
    // Code 250 has the router as its destination. Its request handler returns -1, and RouteMessage
    // turns that into a reply and routes it straight to the user interface within the same step.
    CommandMessage request = Message(250, kMessageRequest);
    request.requestId = 5;
    logic.PostFromUi(request);
    logic.PostFromUi(Message(250, kMessageNotify)); // a notification is never answered
    while (logic.Step() == 0) {
    }
    // Two messages went in and one came out, so the notification caused no reply although no
    // module serves its code either.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().kind, kMessageResponse);
    EXPECT_EQ(ui.messages.first().requestId, 5);
    EXPECT_EQ(ui.messages.first().result, -1);
}

TEST(BusRouting, DeviceOfflineBecomesOneDropOnLiveAndOneOnTalk) {
    CLogicMdl logic(false);
    CommandMessage offline = Message(kCodeDeviceOffline, kMessageNotify);
    offline.deviceId = 9;
    logic.PostFromUi(offline);
    // One step is enough: the router handles the notification itself and puts both drops directly
    // into the module queues, without passing them through its own.
    logic.Step();
    const QList<RoutedMessage> live = static_cast<CProcessBase*>(logic.RealPlayMdl())->QueuedMessages();
    const QList<RoutedMessage> talk = static_cast<CProcessBase*>(logic.DevTalkMdl())->QueuedMessages();
    ASSERT_EQ(live.size(), 1);
    ASSERT_EQ(talk.size(), 1);
    EXPECT_EQ(live.first().message.code, kCodeLiveDropDevice);
    EXPECT_EQ(live.first().destination, kModuleRealPlay);
    EXPECT_EQ(talk.first().message.code, kCodeTalkDropDevice);
    EXPECT_EQ(talk.first().destination, kModuleDevTalk);
    for (const RoutedMessage& m : {live.first(), talk.first()}) {
        EXPECT_EQ(m.message.kind, kMessageNotify);
        EXPECT_EQ(m.message.deviceId, 9);
        // The drops are new messages that carry only the device id over, so their source is the
        // router and not the user interface that posted the notification.
        EXPECT_EQ(m.source, kModuleRouter);
    }
    EXPECT_TRUE(static_cast<CProcessBase*>(logic.LoginDeviceMdl())->QueuedMessages().isEmpty());
}

// A logout reaches the device login module only through the live module, which stops the device's
// streams on the way: the adapter's logout ends the login, and a stop after it would carry a handle
// that may name another device's stream by then.
TEST(BusRouting, ALogoutPassesTheLiveModuleBeforeTheLoginModule) {
    CLogicMdl logic(false);
    auto* live = static_cast<CProcessBase*>(logic.RealPlayMdl());
    auto* login = static_cast<CProcessBase*>(logic.LoginDeviceMdl());
    CommandMessage logout = Message(kCodeLogoutDevice, kMessageNotify);
    logout.deviceId = 9;
    // These two fields have no part in the routing; they are set to show that the detour through
    // the live module leaves them intact.
    logout.param7 = 1003;
    logout.param2 = kLogoutConnectionLost;
    logic.PostFromUi(logout);
    // The destination is the login module but the source is not the live module, so the router
    // redirects a copy to the live module instead.
    logic.Step();
    EXPECT_TRUE(login->QueuedMessages().isEmpty()) << "the logout went past the live module";
    ASSERT_EQ(live->QueuedMessages().size(), 1);
    EXPECT_EQ(live->Step(), 0);
    // Passed on from the device's lane, after the stops of its streams.
    EXPECT_TRUE(logic.RealPlayMdl()->AwaitDeviceCalls(10000));
    // The live module sends the logout back with itself as the source. That is what makes the
    // router let it through to the login module; with any other source it would be sent to the
    // live module again.
    while (logic.Step() == 0) {
    }
    const QList<RoutedMessage> atLogin = login->QueuedMessages();
    ASSERT_EQ(atLogin.size(), 1);
    EXPECT_EQ(atLogin.first().message.code, kCodeLogoutDevice);
    EXPECT_EQ(atLogin.first().message.deviceId, 9);
    EXPECT_EQ(atLogin.first().message.param7, 1003);
    EXPECT_EQ(atLogin.first().message.param2, kLogoutConnectionLost);
    // Shows that the message came from the live module and was not also forwarded directly from
    // the user interface.
    EXPECT_EQ(atLogin.first().source, kModuleRealPlay);
    EXPECT_TRUE(live->QueuedMessages().isEmpty()) << "passed on once";
}

TEST(BusModuleBase, ReplyRuleGivesExactlyOneResponse) {
    const struct {
        bool own;
        int result;
        // Without a reply of its own, a handler's non-zero return value becomes the result of the
        // response: -1 stays -1 and -2 stays -2. A handler that replied itself and returned 0 gets
        // no second response, so the 1 of its own reply is the one expected.
        int expectedResult;
    } cases[] = {{false, -1, -1}, {false, -2, -2}, {true, 0, 1}, {false, 0, 0}};
    for (const auto& c : cases) {
        // A new router for each case, so that the count below holds the replies of this case
        // alone.
        CollectingRouter router;
        ScriptedModule module(&router);
        module.sendOwnReply = c.own;
        module.requestResult = c.result;
        RoutedMessage request;
        request.message = Message(300, kMessageRequest);
        request.source = kModuleUi;
        request.destination = kModuleConfigure;
        module.Enqueue(request);
        module.Step();
        const QList<RoutedMessage> replies = router.QueuedMessages();
        // A return value of 0 tells the base class that the request is taken care of, so it sends
        // nothing. There is no reply to compare and the case ends here.
        if (!c.own && c.result == 0) {
            EXPECT_TRUE(replies.isEmpty()); // a handler that answers nothing and reports success
            continue;
        }
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies.first().message.kind, kMessageResponse);
        EXPECT_EQ(replies.first().message.result, c.expectedResult);
        // A reply swaps the two ends of the request, which takes it back to the sender.
        EXPECT_EQ(replies.first().source, kModuleConfigure);
        EXPECT_EQ(replies.first().destination, kModuleUi);
    }
}

TEST(BusModuleBase, ResponsesAreMatchedOnceAgainstSentRequests) {
    CollectingRouter router;
    ScriptedModule module(&router);
    RoutedMessage request;
    request.message = Message(202, kMessageRequest);
    request.destination = kModuleLoginDevice;
    // SendToModule gives each request the next id and keeps it as pending until its response
    // comes. The same message sent twice therefore makes two requests, 1 and 2.
    ASSERT_EQ(module.SendToModule(request, nullptr), 0);
    ASSERT_EQ(module.SendToModule(request, nullptr), 0);
    const QList<RoutedMessage> sent = router.QueuedMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).message.requestId, 1);
    EXPECT_EQ(sent.at(1).message.requestId, 2);

    RoutedMessage reply;
    CProcessBase::MakeReply(sent.at(0), &reply, 0);
    module.Enqueue(reply);
    module.Enqueue(reply); // answered already: dropped
    RoutedMessage stranger = reply;
    // An id that this module has not given out must be dropped just like a second answer.
    stranger.message.requestId = 99;
    module.Enqueue(stranger);
    while (module.Step() == 0) {
    }
    // Three responses were queued, but only the first found its request pending, so the handler
    // ran once.
    EXPECT_EQ(module.responses, 1);
    RoutedMessage left;
    // Request 2 got no answer and is still in the table. Taking it removes it, so the second
    // attempt fails.
    EXPECT_EQ(module.TakePendingRequest(2, &left), 0);
    EXPECT_EQ(module.TakePendingRequest(2, &left), -1);
}

TEST(BusModuleBase, SendWithoutTargetOrRouterFails) {
    class Orphan : public CProcessBase {
    public:
        // The null router leaves the module with nowhere to send, and the message names no
        // destination either; the call has to report this with -1.
        Orphan() : CProcessBase(nullptr, false) {}
    } orphan;
    RoutedMessage m;
    EXPECT_EQ(orphan.SendToModule(m, nullptr), -1);
}

TEST(BusModuleBase, ParkedRequestsAreTakenOnceByTheirIds) {
    CollectingRouter router;
    ScriptedModule module(&router);
    RoutedMessage a, b;
    a.message.code = 160;
    b.message.code = 262;
    const int idA = module.ParkRequest(a);
    const int idB = module.ParkRequest(b);
    EXPECT_NE(idA, idB);
    RoutedMessage out;
    // The later request is taken first, which shows that the lookup goes by id and not by the
    // order of parking. The repeated take of the same id then fails without disturbing the other
    // entry.
    EXPECT_EQ(module.TakeParkedRequest(idB, &out), 0);
    EXPECT_EQ(out.message.code, 262);
    EXPECT_EQ(module.TakeParkedRequest(idB, &out), -1);
    EXPECT_EQ(module.TakeParkedRequest(idA, &out), 0);
    EXPECT_EQ(out.message.code, 160);
}

TEST(BusModuleBase, StoppedModuleHandlesNothingMoreAndDropsNewMessages) {
    CollectingRouter router;
    ScriptedModule module(&router);
    // Started and stopped again before the message is queued, so the module is tested in its ended
    // state and not in the state before its first start.
    module.Start(CLogicMdl::kBusThreadPriority);
    module.Stop(-1);
    RoutedMessage notify;
    notify.message = Message(203, kMessageNotify);
    module.Enqueue(notify);
    EXPECT_TRUE(module.QueuedMessages().isEmpty());
    // An empty queue alone could also mean that the thread took the message; the count of 0 shows
    // that it was dropped and not handled.
    EXPECT_EQ(module.notifies, 0);
}
