/*
 * Checks the linkage settings of one alarm type and the source record that holds such items by
 * type. The item tests cover looking up, changing and walking policies, and the rule that a window
 * or decoder output belongs to one channel. The copy tests change one side after Clone or Assign
 * and look at the other, and also assign null and the object itself.
 */
#include "AlarmLinkItem.h"
#include "AlarmSourceLink.h"

#include <QPair>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The defaults, decoder 0 and decoder channel -1, serve the policies that name no decoder output.
AlarmLinkPolicy Policy(int32_t device, int16_t channel, int16_t window, int32_t decoder = 0,
                       int16_t decoderChannel = -1) {
    AlarmLinkPolicy p;
    p.deviceId = device;
    p.channel = channel;
    p.window = window;
    p.decoder = decoder;
    p.decoderChannel = decoderChannel;
    return p;
}

// Device and channel of every policy the walk yields.
QList<QPair<int, int>> Walk(AlarmLinkItem* item) {
    // FirstPolicy restarts the item's own walk position and NextPolicy moves it on, so a walk over
    // an item disturbs any other walk over the same item.
    QList<QPair<int, int>> seen;
    AlarmLinkPolicy p;
    for (int r = item->FirstPolicy(&p); r == 0; r = item->NextPolicy(&p))
        seen.append({p.deviceId, p.channel});
    return seen;
}

} // namespace

TEST(AlarmLinkItem, DefaultsAndPolicyLookups) {
    AlarmLinkItem item(3);
    EXPECT_EQ(item.GetType(), 3);
    EXPECT_EQ(item.TimeBefore, 10);
    EXPECT_EQ(item.TimeAfter, 60);
    // The OR is 0 only when all four settings are 0.
    EXPECT_EQ(item.Emap | item.Capture | item.Sound | item.AlarmRecord, 0);
    EXPECT_TRUE(item.IsEmpty());

    // The values 99 and 9 match nothing in the item, so a failed lookup that wrote to the output
    // would show.
    AlarmLinkPolicy out = Policy(99, 9, 9);
    EXPECT_EQ(item.FindPolicy(1, 0, &out), -1);
    EXPECT_EQ(out.deviceId, 99); // untouched
    // Updating a missing policy fails and does not add it, which the removal on the next line
    // confirms.
    EXPECT_EQ(item.UpdatePolicy(1, 0, Policy(1, 0, 4)), -1);
    EXPECT_EQ(item.RemovePolicy(1, 0), -1);

    EXPECT_EQ(item.AddPolicy(Policy(1, 0, 0)), 0);
    EXPECT_EQ(item.AddPolicy(Policy(1, 1, 1, 7, 2)), 0);
    EXPECT_FALSE(item.IsEmpty());
    EXPECT_TRUE(item.HasPolicy(1, 1));
    EXPECT_FALSE(item.HasPolicy(2, 1));
    // The key stays 1, 1 while window goes from 1 to 5 and stayTime becomes 30, so the lookup
    // below must return the new values.
    AlarmLinkPolicy changed = Policy(1, 1, 5);
    changed.stayTime = 30;
    EXPECT_EQ(item.UpdatePolicy(1, 1, changed), 0);
    ASSERT_EQ(item.FindPolicy(1, 1, &out), 0);
    EXPECT_EQ(out.window, 5);
    EXPECT_EQ(out.stayTime, 30);
    EXPECT_EQ(item.RemovePolicy(1, 0), 0);
    EXPECT_EQ(Walk(&item), (QList<QPair<int, int>>{{1, 1}}));
    item.ClearPolicies();
    EXPECT_TRUE(item.IsEmpty());
}

TEST(AlarmLinkItem, PolicyWalkEndsAndStaysEnded) {
    AlarmLinkItem item(1);
    AlarmLinkPolicy p;
    // On an item without policies both the first and the next step report the end with -1.
    EXPECT_EQ(item.FirstPolicy(&p), -1);
    EXPECT_EQ(item.NextPolicy(&p), -1);
    for (int ch = 0; ch < 3; ++ch)
        item.AddPolicy(Policy(4, int16_t(ch), int16_t(ch)));
    EXPECT_EQ(Walk(&item), (QList<QPair<int, int>>{{4, 0}, {4, 1}, {4, 2}}));
    // Walk has already met the end once; two further steps must give -1 again rather than wrap
    // round to the first policy.
    EXPECT_EQ(item.NextPolicy(&p), -1);
    EXPECT_EQ(item.NextPolicy(&p), -1);
    ASSERT_EQ(item.FirstPolicy(&p), 0); // a new walk starts over
    EXPECT_EQ(p.channel, 0);
}

TEST(AlarmLinkItem, WindowAndDecoderOutputBelongToOneChannel) {
    AlarmLinkItem item(1);
    // Channel 0 of device 1 holds window 2 and output 1 of decoder 9; channel 1 holds window 3 and
    // no decoder output.
    item.AddPolicy(Policy(1, 0, 2, 9, 1));
    item.AddPolicy(Policy(1, 1, 3));
    // The owner may keep its window and decoder output; any other channel may not take them.
    EXPECT_FALSE(item.IsWindowUsedByOther(1, 0, 2));
    EXPECT_TRUE(item.IsWindowUsedByOther(1, 1, 2));
    // The owner is device and channel together: channel 0 of device 2 is a different owner from
    // channel 0 of device 1.
    EXPECT_TRUE(item.IsWindowUsedByOther(2, 0, 2));
    EXPECT_FALSE(item.IsWindowUsedByOther(1, 1, 4));
    EXPECT_FALSE(item.IsDecoderChannelUsedByOther(1, 0, 9, 1));
    EXPECT_TRUE(item.IsDecoderChannelUsedByOther(1, 1, 9, 1));
    // Decoder and output must both match to count as used: output 2 of decoder 9 is free, and so
    // is output 1 of decoder 8.
    EXPECT_FALSE(item.IsDecoderChannelUsedByOther(1, 1, 9, 2));
    EXPECT_FALSE(item.IsDecoderChannelUsedByOther(1, 1, 8, 1));
}

TEST(AlarmLinkItem, CopiesShareNothing) {
    AlarmLinkItem item(2);
    item.Sound = 1;
    item.TimeAfter = 90;
    item.AddPolicy(Policy(3, 0, 0));
    std::unique_ptr<AlarmLinkItem> clone(item.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), 2);
    EXPECT_EQ(clone->Sound, 1);
    EXPECT_EQ(clone->TimeAfter, 90);
    // The clone gains a policy that the original must not show, and it then serves as the source
    // of the assignment below.
    clone->AddPolicy(Policy(3, 1, 1));
    EXPECT_FALSE(item.HasPolicy(3, 1));

    AlarmLinkItem target(0);
    target.AddPolicy(Policy(8, 8, 8));
    // Assigning null fails and leaves the target's policy in place.
    EXPECT_EQ(target.Assign(nullptr), -1);
    EXPECT_TRUE(target.HasPolicy(8, 8));
    EXPECT_EQ(target.Assign(clone.get()), 0);
    EXPECT_EQ(target.GetType(), 2);
    // Policy 8, 8 is gone: Assign replaces the target's policies instead of adding to them.
    EXPECT_EQ(Walk(&target), (QList<QPair<int, int>>{{3, 0}, {3, 1}}));
    // Self-assignment must not clear the policies before copying them; both are still there
    // afterwards.
    EXPECT_EQ(target.Assign(&target), 0);
    EXPECT_EQ(Walk(&target).size(), 2);
}

TEST(AlarmSourceLink, ItemsAndDeepCopies) {
    AlarmSourceLink source(12, 3, 0);
    EXPECT_EQ(source.FindItem(1), nullptr);
    AlarmLinkItem* motion = source.AddItem(1);
    motion->Emap = 1;
    motion->AddPolicy(Policy(12, 3, 0));
    source.AddItem(3);
    EXPECT_EQ(source.FindItem(1), motion);
    // The replacement starts with Emap 0 and no policies. The motion pointer belongs to the
    // replaced item and must not be used from here on, so the next line looks the item up again.
    EXPECT_EQ(source.AddItem(1)->Emap, 0); // a new item takes the old one's place
    source.FindItem(1)->AddPolicy(Policy(12, 3, 0));

    std::unique_ptr<AlarmSourceLink> clone(source.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetDeviceId(), 12);
    EXPECT_EQ(clone->GetChannel(), 3);
    EXPECT_EQ(clone->GetChannelType(), 0);
    ASSERT_NE(clone->FindItem(3), nullptr);
    ASSERT_NE(clone->FindItem(1), nullptr);
    // Different addresses show that the clone has its own items; emptying one below must leave the
    // source's policy alone.
    EXPECT_NE(clone->FindItem(1), source.FindItem(1));
    clone->FindItem(1)->ClearPolicies();
    EXPECT_FALSE(source.FindItem(1)->IsEmpty());

    AlarmSourceLink target(12, 3, 0);
    // Type 2 does not occur in source, so its disappearance after Assign shows that the old items
    // are dropped and not merged.
    target.AddItem(2);
    EXPECT_EQ(target.Assign(nullptr), -1);
    EXPECT_NE(target.FindItem(2), nullptr);
    EXPECT_EQ(target.Assign(&source), 0);
    EXPECT_EQ(target.FindItem(2), nullptr);
    ASSERT_NE(target.FindItem(1), nullptr);
    EXPECT_FALSE(target.FindItem(1)->IsEmpty());
    EXPECT_EQ(target.Assign(&target), 0);
    EXPECT_NE(target.FindItem(1), nullptr);
    // Clearing the target last checks that the assigned items are copies: the source must still
    // have its own.
    target.ClearItems();
    EXPECT_EQ(target.FindItem(1), nullptr);
    EXPECT_NE(source.FindItem(1), nullptr);
}
