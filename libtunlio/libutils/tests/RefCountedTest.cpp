/*
 * Checks when a counted object is destroyed and which callbacks run on the way, through sp, wp and
 * direct count calls. The test object reports its callbacks and its destruction to a Counters
 * object that outlives it, so the results can still be read once the object is gone. The cases
 * cover strong and weak lifetime, promotion, assignment, moves inside a vector, one release too
 * many and a race between two threads.
 */
#include "vantor/RefCounted.h"
#include "vantor/Vector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantor;

namespace {

struct Counters {
    // Atomic because in the race test the last release can happen on either thread.
    std::atomic<int> firstRef{0}, lastStrong{0}, lastWeak{0}, destroyed{0};
};

class Probe : public RefCounted {
public:
    explicit Probe(Counters* c, bool weakLifetime = false) : mC(c) {
        // Chosen in the constructor, before a reference exists that could end the object under the
        // default rule.
        if (weakLifetime)
            extendObjectLifetime(OBJECT_LIFETIME_WEAK);
    }
    ~Probe() override { mC->destroyed++; }
    void onFirstRef() override { mC->firstRef++; }
    void onLastStrongRef(const void*) override { mC->lastStrong++; }
    void onLastWeakRef(const void*) override { mC->lastWeak++; }
    int value = 7;

private:
    Counters* mC;
};

class Derived : public Probe {
public:
    using Probe::Probe;
};

} // namespace

TEST(RefCounted, StrongLifetime) {
    Counters c;
    Probe* p = new Probe(&c);
    // The count does not start at zero: this value marks an object that never had a strong
    // reference. The first one turns it into 1.
    EXPECT_EQ(p->getStrongCount(), 0x10000000);
    wp<Probe> weak;
    {
        sp<Probe> a(p);
        EXPECT_EQ(p->getStrongCount(), 1);
        EXPECT_EQ(c.firstRef, 1);
        sp<Probe> b = a;
        EXPECT_EQ(p->getStrongCount(), 2);
        weak = a;
        // A strong reference also counts as a weak one: a and b give 2, and weak makes 3.
        EXPECT_EQ(p->getWeakRefs()->getWeakCount(), 3);
        a = a; // self-assignment keeps the counts
        EXPECT_EQ(p->getStrongCount(), 2);
        {
            sp<Probe> promoted = weak.promote();
            ASSERT_TRUE(promoted != nullptr);
            EXPECT_EQ(p->getStrongCount(), 3);
        }
    }
    EXPECT_EQ(c.lastStrong, 1);
    // weak still exists here, so with the default lifetime the last strong release alone ends the
    // object.
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(c.firstRef, 1);
    EXPECT_TRUE(weak.promote() == nullptr);
}

TEST(RefCounted, WeakOnlyObjectGoesWithItsWeakPointer) {
    Counters c;
    {
        // No strong reference is ever taken, so the end of the weak one has to destroy the object.
        wp<Probe> weak(new Probe(&c));
        EXPECT_EQ(c.destroyed, 0);
    }
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_EQ(c.firstRef, 0);
}

TEST(RefCounted, PromotionOfNeverStrongObjectSkipsOnFirstRef) {
    Counters c;
    Probe* p = new Probe(&c);
    wp<Probe> weak(p);
    {
        sp<Probe> s = weak.promote();
        ASSERT_TRUE(s != nullptr);
        EXPECT_EQ(p->getStrongCount(), 1);
        EXPECT_EQ(c.firstRef, 0);
    }
    EXPECT_EQ(c.destroyed, 1);
}

TEST(RefCounted, WeakLifetime) {
    Counters c;
    Probe* p = new Probe(&c, true);
    wp<Probe> weak(p);
    { sp<Probe> s(p); }
    // The strong count has reached zero, but weak keeps the object itself alive.
    EXPECT_EQ(c.lastStrong, 1);
    EXPECT_EQ(c.destroyed, 0);
    {
        sp<Probe> revived = weak.promote(); // onIncStrongAttempted agrees by default
        ASSERT_TRUE(revived != nullptr);
        EXPECT_EQ(revived->value, 7);
    }
    EXPECT_EQ(c.destroyed, 0);
    weak.clear();
    EXPECT_EQ(c.lastWeak, 1);
    EXPECT_EQ(c.destroyed, 1);
}

TEST(RefCounted, DerivedAssignmentAndVectorMovesKeepCounts) {
    Counters c;
    sp<Derived> d(new Derived(&c));
    sp<Probe> base;
    base = d;
    EXPECT_EQ(d->getStrongCount(), 2);
    {
        Vector<sp<Probe>> v;
        for (int i = 0; i < 20; ++i)
            v.insertAt(base, 0); // every insertion at the front moves the others
        // 20 in the vector plus d and base make 22. A move that copied without releasing would
        // show a higher count.
        EXPECT_EQ(d->getStrongCount(), 22);
        v.removeItemsAt(0, 10);
        EXPECT_EQ(d->getStrongCount(), 12);
    }
    EXPECT_EQ(d->getStrongCount(), 2);
}

TEST(RefCounted, OverReleaseIsReportedAndCallerGoesOn) {
    Counters c;
    Probe* p = new Probe(&c, true); // weak lifetime: the last strong release keeps the object
    // Keeps the weak count above zero after the regular release: 1 here, 2 with incStrong(), 1
    // after decStrong(). The extra release takes it to 0, and p must not be used after that.
    p->getWeakRefs()->incWeak(nullptr);
    p->incStrong(nullptr);
    p->decStrong(nullptr);
    EXPECT_EQ(c.destroyed, 0);
    testing::internal::CaptureStderr();
    p->decStrong(nullptr); // one too many: reported; its weak release then ends the object
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.destroyed, 1);
    EXPECT_NE(err.find("[RefCounted] decStrong() called on"), std::string::npos) << err;
    EXPECT_NE(err.find("too many times"), std::string::npos);
}

TEST(RefCounted, PromoteRacesTheLastRelease) {
    // Either the promotion wins and holds a live object, or it sees the object gone.
    for (int round = 0; round < 2000; ++round) {
        Counters c;
        sp<Probe>* strong = new sp<Probe>(new Probe(&c));
        // Made while the strong pointer still exists; the record it holds lets the promoter ask
        // after the object is gone.
        wp<Probe> weak(*strong);
        std::atomic<bool> go{false};
        int seen = 0;
        std::thread promoter([&] {
            // Spinning lets the promotion start close to the delete below.
            while (!go.load()) {
            }
            sp<Probe> s = weak.promote();
            if (s != nullptr)
                seen = s->value;
        });
        go = true;
        delete strong;
        // Must come before the checks: seen is a plain int, and join() makes the other thread's
        // write visible. It also ends the promoted reference.
        promoter.join();
        EXPECT_TRUE(seen == 0 || seen == 7);
        EXPECT_EQ(c.destroyed, 1);
        EXPECT_EQ(c.lastStrong.load(), 1);
    }
}
