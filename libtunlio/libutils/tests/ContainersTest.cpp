/*
 * Checks the containers for their contents, capacity, sharing between copies and element
 * lifetimes. Most tests store an element type that counts its live instances; the fixture notes
 * that count before a test and compares it afterwards, so a leak or a double destruction fails the
 * test even when the contents are right. The counters are static and shared by the tests, which is
 * why a starting value is noted instead of expecting zero. Containers must be local to the test
 * body, so that they are gone before TearDown() compares.
 */
#include "vantor/DefaultKeyedVector.h"
#include "vantor/KeyedVector.h"
#include "vantor/List.h"
#include "vantor/SortedVector.h"
#include "vantor/Utf8String.h"
#include "vantor/Vector.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

namespace {

// Counts constructions and destructions, so leaks and double destructions show.
struct Tracked {
    static int alive;
    static int constructed;
    int value;
    int order; // second field, used to check stability
    Tracked() : value(0), order(0) { ++alive, ++constructed; }
    Tracked(int v, int o = 0) : value(v), order(o) { ++alive, ++constructed; }
    Tracked(const Tracked& o) : value(o.value), order(o.order) { ++alive, ++constructed; }
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { --alive; }
    // Looks at value alone, so elements that differ only in order count as equal. The tests of
    // sorting and replacing depend on that.
    bool operator<(const Tracked& o) const { return value < o.value; }
};
int Tracked::alive = 0;
int Tracked::constructed = 0;

class ContainerTest : public testing::Test {
protected:
    void SetUp() override {
        outOfRangeItem<Tracked>(); // the fallback element of bad indices lives for the process
        // Read after the call above. Otherwise the first test with a bad index would create the
        // fallback element itself and seem to leak one.
        base = Tracked::alive;
    }
    void TearDown() override { EXPECT_EQ(Tracked::alive, base) << "elements leaked or destroyed twice"; }
    int base = 0;
};

std::string values(const Vector<Tracked>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i)
        s += std::to_string(v[i].value) + (i + 1 < v.size() ? "," : "");
    return s;
}

} // namespace

TEST_F(ContainerTest, GrowthAndShrinkSteps) {
    Vector<Tracked> v;
    EXPECT_EQ(v.capacity(), 0u);
    // Capacity after each addition. The figures fit (3 * size + 1) / 2 with a floor of 4: size 1
    // gives 2, raised to 4, size 5 gives 8 and size 9 gives 14.
    const size_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 14};
    for (int i = 0; i < 9; ++i) {
        v.add(Tracked(i));
        EXPECT_EQ(v.capacity(), expected[i]) << "after " << i + 1;
    }
    for (int i = 9; i < 14; ++i)
        v.push_back(Tracked(i));
    EXPECT_EQ(v.capacity(), 14u);
    // Stops at 5 elements, where 5 * 3 = 15 is not below 14, so the storage must not shrink yet.
    while (v.size() > 5)
        v.pop();
    EXPECT_EQ(v.capacity(), 14u);
    v.pop(); // 4 * 3 < 14
    // Twice the 4 elements that remain.
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_EQ(values(v), "0,1,2,3");
}

TEST_F(ContainerTest, InsertAndRemoveAtEndsAndMiddle) {
    Vector<Tracked> v;
    for (int i = 0; i < 6; ++i)
        v.add(Tracked(i));
    v.insertAt(Tracked(9), 3, 2);
    EXPECT_EQ(values(v), "0,1,2,9,9,3,4,5");
    v.push_front(Tracked(-1));
    EXPECT_EQ(values(v), "-1,0,1,2,9,9,3,4,5");
    // The result is the index of the removal, not the number of elements removed.
    EXPECT_EQ(v.removeItemsAt(4, 2), 4);
    EXPECT_EQ(values(v), "-1,0,1,2,3,4,5");
    v.removeAt(0);
    // No item is given, so a default element with value 0 goes in at index 1. It is the second 0
    // in the expected text.
    v.insertAt(size_t(1));
    EXPECT_EQ(values(v), "0,0,1,2,3,4,5");
    EXPECT_EQ(v.replaceAt(Tracked(7), 6), 6);
    EXPECT_EQ(values(v), "0,0,1,2,3,4,7");
    const Tracked arr[] = {Tracked(20), Tracked(21)};
    v.appendArray(arr, 2);
    // Length 1 takes just the 20 from arr and leaves out the 21.
    v.insertArrayAt(arr, 0, 1);
    EXPECT_EQ(values(v), "20,0,0,1,2,3,4,7,20,21");
    EXPECT_EQ(v.resize(3), 3);
    EXPECT_EQ(values(v), "20,0,0");
    // Growing fills the new place with a default element, hence the last 0.
    v.resize(4);
    EXPECT_EQ(values(v), "20,0,0,0");
    v.clear();
    EXPECT_TRUE(v.isEmpty());
}

TEST_F(ContainerTest, BadIndicesAreReportedAndHarmless) {
    Vector<Tracked> v;
    v.add(Tracked(1));
    testing::internal::CaptureStderr();
    // With one element, index 1 would still append; index 2 would leave a gap.
    EXPECT_EQ(v.insertAt(Tracked(2), 2), BAD_INDEX);
    EXPECT_EQ(v.removeItemsAt(0, 2), BAD_VALUE);
    EXPECT_EQ(v.replaceAt(Tracked(3), 1), BAD_INDEX);
    EXPECT_EQ(v.itemAt(5).value, 0); // a default element, never memory outside the storage
    // The 5 must not reach the vector, nor show up in the next read of a bad index.
    v.editItemAt(9).value = 5;
    EXPECT_EQ(v.itemAt(7).value, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Vector] [0x"), std::string::npos) << err;
    EXPECT_NE(err.find("remove: index=0, count=2, size=1"), std::string::npos) << err;
    EXPECT_NE(err.find("out of range (1)"), std::string::npos) << err;
    EXPECT_EQ(values(v), "1");
}

TEST_F(ContainerTest, CopiesShareUntilChanged) {
    Vector<Tracked> a;
    for (int i = 0; i < 3; ++i)
        a.add(Tracked(i));
    Vector<Tracked> b(a);
    // Equal addresses prove that no element was copied yet.
    EXPECT_EQ(a.array(), b.array());
    b.add(Tracked(3));
    EXPECT_EQ(values(a), "0,1,2");
    EXPECT_EQ(values(b), "0,1,2,3");
    Vector<Tracked> c;
    c = a;
    // Editing gives c its own storage first, so a keeps its 0.
    c.editItemAt(0).value = 42;
    EXPECT_EQ(values(a), "0,1,2");
    EXPECT_EQ(values(c), "42,1,2");
}

TEST_F(ContainerTest, SortIsStable) {
    Vector<Tracked> v;
    // Each pair is a value and its position in the input, which becomes order.
    const int input[][2] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}, {0, 6}};
    for (const auto& p : input)
        v.add(Tracked(p[0], p[1]));
    // Shares the storage, so sort() has to separate v before it moves anything.
    Vector<Tracked> shared(v);
    v.sort([](const Tracked* a, const Tracked* b) { return a->value - b->value; });
    EXPECT_EQ(values(v), "0,1,1,2,3,3,3");
    // Equal values keep their input order: the ones came at 1 and 4, the threes at 0, 2 and 5.
    const int orders[] = {6, 1, 4, 3, 0, 2, 5};
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].order, orders[i]);
    EXPECT_EQ(values(shared), "3,1,3,2,1,3,0");
}

TEST_F(ContainerTest, SortedVector) {
    SortedVector<Tracked> s;
    for (int v : {5, 1, 9, 3})
        s.add(Tracked(v));
    EXPECT_EQ(s.size(), 4u);
    // The content is 1, 3, 5, 9, so the 5 sits at index 2. The order 77 shows that the stored
    // element was really exchanged.
    EXPECT_EQ(s.add(Tracked(5, 77)), 2); // equal element replaced
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s[2].order, 77);
    EXPECT_EQ(s.indexOf(Tracked(4)), NAME_NOT_FOUND);
    // 4 would go between 3 and 5, which is index 2; 100 would go behind all four.
    EXPECT_EQ(s.orderOf(Tracked(4)), 2u);
    EXPECT_EQ(s.orderOf(Tracked(100)), 4u);
    EXPECT_EQ(s.remove(Tracked(1)), 0);
    EXPECT_EQ(s.remove(Tracked(1)), NAME_NOT_FOUND);

    // With s at 3, 5, 9, low lies wholly before it, high wholly behind it and mixed in between,
    // and empty receives a merge while it has no elements.
    SortedVector<Tracked> low, high, mixed, empty;
    low.add(Tracked(-2));
    high.add(Tracked(50));
    mixed.add(Tracked(4));
    s.merge(low);
    s.merge(high);
    s.merge(mixed);
    empty.merge(s);
    Vector<Tracked> unsorted;
    unsorted.add(Tracked(7));
    unsorted.add(Tracked(-9));
    empty.merge(unsorted);
    std::string got;
    for (size_t i = 0; i < empty.size(); ++i)
        got += std::to_string(empty[i].value) + " ";
    EXPECT_EQ(got, "-9 -2 3 4 5 7 9 50 ");
}

TEST_F(ContainerTest, KeyedVectors) {
    KeyedVector<Utf8String, int> k;
    k.add(Utf8String("a"), 1);
    k.add(Utf8String("B"), 2);
    // The key is already there, so its value becomes 3 and the size stays 2.
    k.add(Utf8String("a"), 3);
    ASSERT_EQ(k.size(), 2u);
    // Keys are ordered by byte value: "B" is 0x42 and "a" is 0x61.
    EXPECT_STREQ(k.keyAt(0).string(), "B");
    EXPECT_EQ(k.valueFor(Utf8String("a")), 3);
    EXPECT_EQ(k.indexOfKey(Utf8String("zz")), NAME_NOT_FOUND);
    EXPECT_EQ(k.removeItem(Utf8String("zz")), NAME_NOT_FOUND);
    EXPECT_EQ(k.size(), 2u);
    k.editValueAt(1) = 30;
    EXPECT_EQ(k.valueAt(1), 30);
    EXPECT_EQ(k.removeItem(Utf8String("B")), 0);
    EXPECT_EQ(k.size(), 1u);

    KeyedVector<int32_t, Tracked> byInt;
    for (int i : {4, -3, 10})
        byInt.add(i, Tracked(i * 10));
    // Keys compare as signed numbers, so -3 comes before 4 and 10.
    EXPECT_EQ(byInt.keyAt(0), -3);
    EXPECT_EQ(byInt.valueAt(2).value, 100);

    DefaultKeyedVector<uint32_t, Utf8String> d(Utf8String("none"));
    d.add(7, Utf8String("seven"));
    EXPECT_STREQ(d.valueFor(7).string(), "seven");
    // A missing key yields the default given to the constructor.
    EXPECT_STREQ(d.valueFor(8).string(), "none");
}

TEST_F(ContainerTest, Lists) {
    List<Tracked> l;
    EXPECT_TRUE(l.empty());
    l.push_back(Tracked(1));
    l.erase(l.begin());
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(l.begin() == l.end()); // the sentinel is linked to itself
    for (int i = 0; i < 5; ++i)
        l.push_back(Tracked(i));
    l.push_front(Tracked(-1));
    auto it = l.begin();
    ++it;
    ++it;
    it = l.erase(it); // removes 1
    // erase() returned the place of the 2, and insert() puts 100 in front of it.
    l.insert(it, Tracked(100));
    std::string got;
    for (const Tracked& t : l)
        got += std::to_string(t.value) + " ";
    EXPECT_EQ(got, "-1 0 100 2 3 4 ");
    EXPECT_EQ(l.size(), 6u);
    List<Tracked> copy(l);
    // The copy has its own nodes, so clearing the original must leave its 6 elements.
    l.clear();
    EXPECT_EQ(copy.size(), 6u);
    EXPECT_EQ(l.size(), 0u);

    Vector<List<Tracked>> lists; // lists copied as the vector grows
    for (int i = 0; i < 6; ++i) {
        lists.add(copy);
        // Each round appends a full list and puts an empty one in front, which shifts the rest.
        // After six rounds the empty lists are at 0 to 5 and the full ones at 6 to 11.
        lists.insertAt(List<Tracked>(), 0);
    }
    ASSERT_EQ(lists.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(lists[i].size(), i < 6 ? 0u : 6u) << i;
}
