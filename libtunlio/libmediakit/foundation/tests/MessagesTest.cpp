/*
 * Exercises messages, their debug text, and their delivery through loopers, with real threads and
 * captured output. Recorder is the usual target: it runs on the looper's thread, notes the codes
 * it receives under a lock, and lets the test thread wait for a given number of them. Several
 * tests post before starting the looper so that the queue's contents are fixed in advance. Where
 * something must not arrive, a later message on the same looper shows that the earlier one has
 * been dealt with.
 */
#include "vantor/Condition.h"
#include "vantor/Mutex.h"
#include "vantor/VBuffer.h"
#include "vantor/VDebug.h"
#include "vantor/VHandlerReflector.h"
#include "vantor/VLooper.h"
#include "vantor/VMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vantor;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The four characters of a message code, the first in the most significant byte.
constexpr uint32_t W(const char (&s)[5]) {
    // Goes through uint8_t first because char may be signed, and a byte of 0x80 or more would then
    // spread ones into the higher bytes. "abcd" gives 0x61626364; the array size of 5 accepts just
    // four characters and the terminator.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// Records the messages it receives; answers requests; can stop its looper from inside.
class Recorder : public VHandler {
public:
    void onMessageReceived(const sp<VMessage>& msg) override {
        uint32_t replyID;
        // Requests are answered and left here, so they never count towards waitFor().
        if (msg->senderAwaitsResponse(&replyID)) {
            sp<VMessage> reply = new VMessage;
            int32_t x = 0;
            msg->findInt32("x", &x);
            reply->setInt32("twice", 2 * x);
            reply->postReply(replyID);
            return;
        }
        if (msg->what() == W("self")) { // a request to its own looper is refused, not a hang
            sp<VMessage> request = new VMessage(W("req "), id());
            sp<VMessage> response = new VMessage;
            // This thread is the one that would have to deliver the request, so waiting for the
            // reply here could not end.
            selfResult = request->postAndAwaitResponse(&response);
        }
        if (msg->what() == W("stop")) {
            stopResult = looper()->stop();
        }
        // The results above are stored before this lock is taken, so a test whose waitFor() has
        // seen this message can read them without a lock of its own.
        Mutex::Autolock l(mLock);
        received.push_back(msg->what());
        mChanged.broadcast();
    }

    // Waits until n messages arrived (the test's own time-out is CTest's).
    std::vector<uint32_t> waitFor(size_t n) {
        Mutex::Autolock l(mLock);
        // Tests the size again after each wake-up, since every message broadcasts and a wait may
        // also end without cause. The wait gives up mLock meanwhile, or nothing could be recorded.
        while (received.size() < n)
            mChanged.wait(mLock);
        // The copy is made before the lock is released, so the caller's list is not touched by
        // later messages.
        return received;
    }

    status_t stopResult = 1;
    status_t selfResult = 1;

private:
    Mutex mLock;
    Condition mChanged;
    std::vector<uint32_t> received;
};

} // namespace

TEST(VMessage, TypedItems) {
    sp<VMessage> m = new VMessage(W("test"), 3);
    m->setInt32("i", -5);
    m->setInt64("l", 1LL << 40);
    m->setSize("s", 7);
    m->setFloat("f", 1.5f);
    m->setDouble("d", 2.25);
    // Stored as a bare address, so the message takes no reference to itself that would keep it
    // alive for good.
    m->setPointer("p", m.get());
    m->setString("str", "hello", 3);
    m->setRect("r", 1, 2, 3, 4);

    int32_t i;
    int64_t l;
    size_t s;
    float f;
    double d;
    void* p;
    VString str;
    EXPECT_TRUE(m->findInt32("i", &i) && i == -5);
    EXPECT_TRUE(m->findInt64("l", &l) && l == (1LL << 40));
    EXPECT_TRUE(m->findSize("s", &s) && s == 7);
    EXPECT_TRUE(m->findFloat("f", &f) && f == 1.5f);
    EXPECT_TRUE(m->findDouble("d", &d) && d == 2.25);
    EXPECT_TRUE(m->findPointer("p", &p) && p == m.get());
    EXPECT_TRUE(m->findString("str", &str));
    EXPECT_STREQ(str.c_str(), "hel");
    int32_t a, b, c, e;
    EXPECT_TRUE(m->findRect("r", &a, &b, &c, &e));
    EXPECT_EQ(a + b + c + e, 10);

    i = 99;
    EXPECT_FALSE(m->findInt32("l", &i)); // another type is not found
    EXPECT_EQ(i, 99);
    EXPECT_TRUE(m->contains("l"));
    EXPECT_FALSE(m->contains("L")); // keys are case-sensitive
    EXPECT_FALSE(m->findInt32("missing", &i));

    m->setInt64("i", 1); // replaces in place, whatever the type
    EXPECT_FALSE(m->findInt32("i", &i));
    VMessage::Type type;
    // The replaced item keeps its place at index 0, although its type is now int64.
    EXPECT_STREQ(m->getEntryNameAt(0, &type), "i");
    EXPECT_EQ(type, VMessage::kTypeInt64);
    EXPECT_EQ(m->getEntryNameAt(m->countEntries(), &type), nullptr);
    EXPECT_EQ(type, VMessage::kTypeInt32);
    m->clear();
    EXPECT_EQ(m->countEntries(), 0u);
}

TEST(VMessage, ItemTableLimits) {
    sp<VMessage> m = new VMessage;
    // A hundred writes to one name fill one slot; the 63 new names that follow bring the table to
    // exactly 64.
    for (int n = 0; n < 100; ++n)
        m->setInt32("same", n);
    EXPECT_EQ(m->countEntries(), 1u);
    for (int n = 0; n < 63; ++n)
        m->setInt32(("k" + std::to_string(n)).c_str(), n);
    EXPECT_EQ(m->countEntries(), 64u);

    // The failed check reports and returns, so the message has to be intact afterwards: same
    // count, no trace of the new name, old values readable.
    CaptureStderr();
    m->setString("one-too-many", "x");
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("[VMessage] libmediakit/foundation/VMessage:"), std::string::npos) << err;
    EXPECT_NE(err.find(" CHECK(mNumItems < kMaxNumItems) failed."), std::string::npos) << err;
    EXPECT_EQ(m->countEntries(), 64u);
    EXPECT_FALSE(m->contains("one-too-many"));
    int32_t v;
    EXPECT_TRUE(m->findInt32("k62", &v) && v == 62);
    m->setInt32("k10", 1000); // existing keys still change
    EXPECT_TRUE(m->findInt32("k10", &v) && v == 1000);
}

TEST(VMessage, DupSharesObjectsAndCopiesMessages) {
    sp<VBuffer> buffer = new VBuffer(4);
    sp<VMessage> nested = new VMessage(W("nest"));
    nested->setInt32("v", 1);
    sp<VMessage> m = new VMessage;
    m->setBuffer("b", buffer);
    m->setMessage("n", nested);
    m->setMessage("null", nullptr);
    m->setString("s", "text");

    sp<VMessage> copy = m->dup();
    sp<VBuffer> b2;
    ASSERT_TRUE(copy->findBuffer("b", &b2));
    EXPECT_EQ(b2.get(), buffer.get());
    sp<VMessage> n2;
    ASSERT_TRUE(copy->findMessage("n", &n2));
    EXPECT_NE(n2.get(), nested.get());
    // Changing the copy's nested message must leave the original at 1, which shows that nesting is
    // copied in depth.
    n2->setInt32("v", 2);
    int32_t v;
    EXPECT_TRUE(nested->findInt32("v", &v) && v == 1);
    // Starts non-null, so finding null afterwards proves that the stored null was really written
    // out.
    sp<VMessage> none = new VMessage;
    EXPECT_TRUE(copy->findMessage("null", &none));
    EXPECT_EQ(none.get(), nullptr);
    VString s;
    EXPECT_TRUE(copy->findString("s", &s) && s == VString("text"));
    EXPECT_EQ(buffer->getStrongCount(), 4); // ours, b2, the two messages
}

TEST(VMessage, DebugStringGoldens) {
    // Four printable characters are shown as text and other codes in hex, and a target of 0 is
    // left out. The sp keeps the temporary message alive until the comparison is done.
    EXPECT_STREQ(sp<VMessage>(new VMessage(W("abcd")))->debugString().c_str(), "VMessage(what = 'abcd') = {\n}");
    EXPECT_STREQ(sp<VMessage>(new VMessage(1, 5))->debugString().c_str(),
                 "VMessage(what = 0x00000001, target = 5) = {\n}");

    sp<VMessage> m = new VMessage(W("xyzw"));
    m->setInt32("i", 7);
    m->setInt64("l", -9);
    m->setString("s", "q");
    m->setRect("r", 1, 2, 3, 4);
    sp<VMessage> nested = new VMessage(W("in  "));
    nested->setFloat("f", 0.5f);
    m->setMessage("msg", nested);
    sp<VBuffer> buffer = VBuffer::CreateAsCopy("AB", 2);
    m->setBuffer("buf", buffer);
    m->setBuffer("none", nullptr);
    m->setMessage("nil", nullptr);
    // The nested text is indented to the column where it began: "  VMessage msg = " is 17
    // characters long, so its brace stands after 17 spaces and its items after 19. In the dump
    // row, the 14 absent bytes at three characters each take up 42 of the 44 spaces.
    const std::string golden = std::string("VMessage(what = 'xyzw') = {\n"
                                           "  int32_t i = 7\n"
                                           "  int64_t l = -9\n"
                                           "  string s = \"q\"\n"
                                           "  Rect r(1, 2, 3, 4)\n"
                                           "  VMessage msg = VMessage(what = 'in  ') = {\n"
                                           "                   float f = 0.500000\n"
                                           "                 }\n"
                                           "  Buffer buf = {\n"
                                           "    00000000:  41 42 " +
                                           std::string(44, ' ') +
                                           "AB\n"
                                           "  }\n"
                                           "  Buffer *none = (nil)\n"
                                           "  VMessage nil = (null)\n"
                                           "}");
    EXPECT_EQ(std::string(m->debugString().c_str()), golden);

    CaptureStderr();
    // The table's size of 81 includes the terminator, so an indent of 80 is the largest that
    // passes.
    const VString deep = m->debugString(90); // beyond the whitespace table: reported, no overrun
    EXPECT_NE(GetCapturedStderr().find("CHECK_LT( (size_t)indent,sizeof(kWhitespace)) failed: 90 vs. 81"),
              std::string::npos);
    EXPECT_GT(deep.size(), 0u);
}

TEST(VMessage, ComparisonTexts) {
    EXPECT_STREQ(Compare_EQ(3, 3).c_str(), "");
    EXPECT_STREQ(Compare_EQ(3, 4).c_str(), "3 vs. 4");
    EXPECT_STREQ(Compare_GT(1, 2).c_str(), "1 vs. 2");
    // The operands are unsigned, so a -1 handed to one of the check macros shows up as 4294967295.
    EXPECT_STREQ(Compare_LE(4294967295u, 0).c_str(), "4294967295 vs. 0");
    EXPECT_STREQ(Compare_LE(2, 2).c_str(), "");
}

TEST(VLooper, DeliversInDueOrder) {
    sp<VLooper> looper = new VLooper;
    looper->setName("order");
    sp<Recorder> handler = new Recorder;
    const handler_id id = looper->registerHandler(handler);
    EXPECT_GT(id, 0);

    // Posted before the looper runs: they wait in the queue.
    (new VMessage(W("late"), id))->post(300000);
    (new VMessage(W("1st "), id))->post(0);
    (new VMessage(W("2nd "), id))->post(-50); // negative means now
    (new VMessage(W("3rd "), id))->post();
    ASSERT_EQ(looper->start(), OK);
    EXPECT_EQ(looper->start(), INVALID_OPERATION);
    const std::vector<uint32_t> got = handler->waitFor(4);
    // "late" was posted first but is due 0.3 seconds later, so it comes last. The others are due
    // at once and keep their posting order; the delay of -50 does not let "2nd " overtake "1st ".
    const std::vector<uint32_t> want = {W("1st "), W("2nd "), W("3rd "), W("late")};
    EXPECT_EQ(got, want);
    EXPECT_EQ(handler->looper().get(), looper.get());
    EXPECT_EQ(looper->stop(), OK);
    EXPECT_EQ(looper->stop(), INVALID_OPERATION);
}

TEST(VLooper, RequestAndReplyAcrossThreads) {
    sp<VLooper> looper = new VLooper;
    sp<Recorder> handler = new Recorder;
    const handler_id id = looper->registerHandler(handler);
    ASSERT_EQ(looper->start(), OK);

    std::vector<std::thread> callers;
    // Each thread adds only to its own element and the vector is not resized meanwhile, so no lock
    // is needed; the joins below come before the results are read.
    std::vector<int32_t> results(4, 0);
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n) {
                sp<VMessage> request = new VMessage(W("req "), id);
                // The value differs for every request of all four threads, so a reply handed to
                // the wrong caller would be noticed: t = 2 and n = 7 send 207 and must get back
                // 414.
                request->setInt32("x", t * 100 + n);
                sp<VMessage> response;
                if (request->postAndAwaitResponse(&response) == OK && response != nullptr) {
                    int32_t twice = -1;
                    response->findInt32("twice", &twice);
                    if (twice == 2 * (t * 100 + n))
                        results[size_t(t)]++;
                }
            }
        });
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(results, std::vector<int32_t>(4, 50));

    // Preset to a message to show that a failed request clears it; with no target to answer, the
    // call returns an error at once and does not wait.
    sp<VMessage> response = new VMessage;
    CaptureStdout();
    EXPECT_EQ((new VMessage(W("req "), 9999999))->postAndAwaitResponse(&response), NAME_NOT_FOUND);
    EXPECT_EQ(response.get(), nullptr);
    EXPECT_EQ(GetCapturedStdout(),
              "[VLooperRoster] failed to post message. Target handler 9999999 still registered, but object gone.\n");
    looper->stop();
}

TEST(VLooper, StaleAndUnregisteredHandlers) {
    sp<VLooper> looper = new VLooper;
    sp<Recorder> handler = new Recorder;
    handler_id id = looper->registerHandler(handler);

    CaptureStderr();
    EXPECT_EQ(looper->registerHandler(handler), INVALID_OPERATION);
    EXPECT_NE(GetCapturedStderr().find("CHECK(!\"A handler must only be registered once.\") failed."),
              std::string::npos);

    // Posted, then unregistered: dropped at delivery with a warning.
    (new VMessage(W("gone"), id))->post();
    // The message is already queued, and its target is looked up only at delivery, so it finds no
    // handler then. Unregistering also resets the handler's own ID to 0, which allows it to be
    // registered again.
    looper->unregisterHandler(id);
    EXPECT_EQ(handler->id(), 0);
    const handler_id id2 = looper->registerHandler(handler);
    EXPECT_GT(id2, id); // ids are never reused
    (new VMessage(W("kept"), id2))->post();
    CaptureStdout();
    ASSERT_EQ(looper->start(), OK);
    // "gone" is ahead of "kept" in the queue, so once "kept" has arrived the warning has been
    // written.
    handler->waitFor(1);
    looper->stop();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("[VLooperRoster] failed to deliver message. Target handler not registered.\n"),
              std::string::npos)
        << out;

    // A handler whose looper went away is purged when the next looper is made.
    {
        // The roster holds both objects weakly, so they die at the end of this block and leave a
        // stale entry behind.
        sp<VLooper> shortLived = new VLooper;
        sp<Recorder> orphan = new Recorder;
        id = shortLived->registerHandler(orphan);
    }
    CaptureStdout();
    // Constructing a looper triggers the purge, so the capture has to begin before this line.
    sp<VLooper> next = new VLooper;
    EXPECT_NE(GetCapturedStdout().find("[VLooperRoster] Unregistering stale handler " + std::to_string(id)),
              std::string::npos);
    sp<VMessage> response;
    CaptureStdout();
    EXPECT_EQ((new VMessage(1, id))->postAndAwaitResponse(&response), NAME_NOT_FOUND);
    GetCapturedStdout();
}

TEST(VLooper, StopFromOwnHandlerAndRunOnCallingThread) {
    sp<VLooper> looper = new VLooper;
    sp<Recorder> handler = new Recorder;
    const handler_id id = looper->registerHandler(handler);
    (new VMessage(W("one "), id))->post();
    (new VMessage(W("self"), id))->post();
    (new VMessage(W("stop"), id))->post();
    (new VMessage(W("neve"), id))->post();
    // Runs here until the handler stops it.
    EXPECT_EQ(looper->start(true), OK);
    EXPECT_EQ(handler->stopResult, OK);
    // The looper has already finished on this thread, so the wait returns at once; "neve" was
    // queued behind "stop" and is not delivered.
    EXPECT_EQ(handler->waitFor(3), (std::vector<uint32_t>{W("one "), W("self"), W("stop")}));
    EXPECT_EQ(handler->selfResult, WOULD_BLOCK);

    sp<VLooper> threaded = new VLooper;
    sp<Recorder> h2 = new Recorder;
    const handler_id id2 = threaded->registerHandler(h2);
    ASSERT_EQ(threaded->start(), OK);
    (new VMessage(W("self"), id2))->post();
    (new VMessage(W("stop"), id2))->post();
    h2->waitFor(2);
    EXPECT_EQ(h2->selfResult, WOULD_BLOCK);
    EXPECT_EQ(h2->stopResult, OK);
    // waitFor() returns as soon as "stop" is recorded, so the old thread may still be on its way
    // out when the looper is started again.
    EXPECT_EQ(threaded->start(), OK); // a stopped looper starts again
    EXPECT_EQ(threaded->stop(), OK);
}

namespace {
class Owner : public RefCounted {
public:
    void onMessageReceived(const sp<VMessage>&) { ++count; }
    // Static, so that it can still be read after the owner has been destroyed.
    static int count;
};
int Owner::count = 0;
} // namespace

TEST(VLooper, ReflectorForwardsWhileTheOwnerLives) {
    sp<VLooper> looper = new VLooper;
    sp<Owner> owner = new Owner;
    // The reflector keeps only a weak reference, so the owner variable remains the one strong
    // reference and clearing it destroys the object.
    sp<VHandlerReflector<Owner>> reflector = new VHandlerReflector<Owner>(owner.get());
    const handler_id id = looper->registerHandler(reflector);
    // Shares the looper with the reflector and is always posted to second; once it has its
    // message, the reflector's has been handled too.
    sp<Recorder> marker = new Recorder;
    const handler_id markerId = looper->registerHandler(marker);
    ASSERT_EQ(looper->start(), OK);
    (new VMessage(1, id))->post();
    (new VMessage(1, markerId))->post();
    marker->waitFor(1);
    EXPECT_EQ(Owner::count, 1);
    owner.clear();
    CaptureStdout();
    (new VMessage(2, id))->post();
    (new VMessage(2, markerId))->post();
    // The recorder's list is never emptied, so this counts the message from the first round as
    // well.
    marker->waitFor(2);
    // Swallowed without a trace. A looper thread of an earlier test may still announce its exit
    // while the output is captured; that line is not this message's.
    std::string captured = GetCapturedStdout();
    // The longer form is removed first; taking out the shorter one first would leave a stray
    // newline behind and fail the comparison.
    for (const std::string exitLine : {"[thread] thread exiting\n\n", "[thread] thread exiting\n"})
        for (size_t at; (at = captured.find(exitLine)) != std::string::npos;)
            captured.erase(at, exitLine.size());
    EXPECT_EQ(captured, "");
    EXPECT_EQ(Owner::count, 1);
    looper->stop();
}
