/*
 * Checks the shared buffer and the two string classes built around shared text. Many cases make a
 * copy, change one of the two and then look at both, since a change must not reach the other
 * holder. Others pass a string a piece of its own buffer, which may move while it grows. Tables
 * hold the edge cases of removal, paths and ranges, with positions past the end and empty input.
 * Addresses are compared where the point is whether storage is shared, and contents elsewhere.
 */
#include "vantor/SharedBuffer.h"
#include "vantor/Utf16String.h"
#include "vantor/Utf8String.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

TEST(SharedBuffer, ReleaseAndCopyOnWrite) {
    SharedBuffer* sb = SharedBuffer::alloc(4);
    ASSERT_NE(sb, nullptr);
    memcpy(sb->data(), "abcd", 4);
    sb->acquire();
    // With two owners there is no editing in place, so the result is null.
    EXPECT_EQ(sb->attemptEdit(), nullptr);
    SharedBuffer* copy = sb->edit(); // shared: a private copy, one reference on sb dropped
    ASSERT_NE(copy, sb);
    EXPECT_EQ(memcmp(copy->data(), "abcd", 4), 0);
    // edit() gave up one of the two references, so sb has a single owner again and can be edited
    // where it is.
    EXPECT_EQ(sb->attemptEdit(), sb);
    // The buffer may move, so only grown is used from here on.
    SharedBuffer* grown = copy->editResize(8); // only owner: resized, contents kept
    EXPECT_EQ(memcmp(grown->data(), "abcd", 4), 0);
    EXPECT_EQ(grown->size(), 8u);
    grown->release();

    sb->acquire();
    // The result is the count before the release: 2 here, with 1 owner left.
    EXPECT_EQ(sb->release(), 2); // two owners: nothing freed
    // Refused because an owner remains.
    EXPECT_EQ(SharedBuffer::dealloc(sb), -1);
    // Drops the last reference but leaves the memory, which dealloc() can then free.
    EXPECT_EQ(sb->release(SharedBuffer::eKeepStorage), 1);
    EXPECT_EQ(SharedBuffer::dealloc(sb), 0);
}

TEST(Utf8String, CopyOnWrite) {
    Utf8String a("hello");
    Utf8String b(a);
    EXPECT_EQ(a.string(), b.string());
    b.append(" world");
    EXPECT_STREQ(a.string(), "hello");
    EXPECT_STREQ(b.string(), "hello world");
    EXPECT_NE(a.sharedBuffer(), b.sharedBuffer());

    Utf8String c(a);
    // The range starts at the second character, so the h stays, and the length of 100 is cut at
    // the end of the text.
    c.toUpper(1, 100);
    EXPECT_STREQ(c.string(), "hELLO");
    EXPECT_STREQ(a.string(), "hello");
}

TEST(Utf8String, AppendSharing) {
    Utf8String a("x");
    const SharedBuffer* before = a.sharedBuffer();
    Utf8String b(a);
    EXPECT_EQ(a.append(""), 0);
    EXPECT_EQ(a.append(Utf8String()), 0);
    // Appending nothing must not separate the storage.
    EXPECT_EQ(a.sharedBuffer(), before); // still shared with b
    Utf8String empty;
    empty.append(a);
    // An empty string takes over the other's buffer instead of copying the text.
    EXPECT_EQ(empty.sharedBuffer(), a.sharedBuffer());
    EXPECT_EQ(Utf8String("abc").length(), 3u);
    Utf8String self("ab");
    self.append(self); // a text from the string's own buffer
    EXPECT_STREQ(self.string(), "abab");
    // The text is "abab", so two characters from position 1 are "ba".
    self.append(self.string() + 1, 2);
    EXPECT_STREQ(self.string(), "ababba");
}

TEST(Utf8String, FormattingAndEmbeddedZeros) {
    Utf8String s("x");
    EXPECT_EQ(s.appendFormat("%d", 42), 0);
    EXPECT_STREQ(s.string(), "x42");
    s.appendFormat("%s", "");
    EXPECT_STREQ(s.string(), "x42");
    EXPECT_STREQ(Utf8String::format("%s-%03d", "id", 7).string(), "id-007");
    const std::string big(3000, 'q');
    EXPECT_EQ(Utf8String::format("%s", big.c_str()).length(), 3000u);

    // The length is given, so the zero in the middle counts as a character.
    Utf8String z("a\0b", 3);
    EXPECT_EQ(z.length(), 3u);
    // Four bytes are compared to include the zero that ends the text.
    EXPECT_EQ(memcmp(z.string(), "a\0b", 4), 0);
}

TEST(Utf8String, FindRemoveAllAndCase) {
    EXPECT_EQ(Utf8String("abc").find("b", 5), -1);
    EXPECT_EQ(Utf8String("abcb").find("b"), 1);
    // The search starts at 2, but the result counts from the start of the string.
    EXPECT_EQ(Utf8String("abcb").find("b", 2), 3);
    EXPECT_TRUE(Utf8String("abcb").contains("cb"));

    // Matches are taken from the left without overlap: "aaa" without "aa" leaves "a". An empty
    // pattern removes nothing and returns false.
    struct Case {
        const char* in;
        const char* pattern;
        bool removed;
        const char* out;
    } cases[] = {
        {"xabyabz", "ab", true, "xyz"}, {"xyz", "ab", false, "xyz"}, {"ababab", "ab", true, ""},
        {"aaa", "aa", true, "a"},       {"abxab", "ab", true, "x"},  {"xyz", "", false, "xyz"},
    };
    for (const Case& c : cases) {
        Utf8String s(c.in);
        Utf8String shared(s);
        EXPECT_EQ(s.removeAll(c.pattern), c.removed) << c.in;
        EXPECT_STREQ(s.string(), c.out) << c.in;
        EXPECT_STREQ(shared.string(), c.in);
    }

    Utf8String m("MiXeD");
    m.toLower();
    EXPECT_STREQ(m.string(), "mixed");
    m.toUpper(9, 1); // start past the end: nothing
    EXPECT_STREQ(m.string(), "mixed");
    EXPECT_LT(Utf8String("B"), Utf8String("a"));
    // 0xC3 would be negative as a signed char and would wrongly sort before "a".
    EXPECT_LT(Utf8String("a"), Utf8String("\xC3\xA9")); // unsigned byte order
}

TEST(Utf8String, PathOperations) {
    Utf8String p;
    p.setPathName("a\\b\\");
    EXPECT_STREQ(p.string(), "a\\b");

    const Utf8String f("a\\b\\c.txt");
    EXPECT_STREQ(f.getPathLeaf().string(), "c.txt");
    EXPECT_STREQ(f.getPathDir().string(), "a\\b");
    EXPECT_STREQ(f.getPathExtension().string(), ".txt");
    EXPECT_STREQ(f.getBasePath().string(), "a\\b\\c");

    // Only a dot in the last component starts an extension, so "d.x\\file" has none, and of
    // several dots the last one counts. A leaf directly below the root has an empty directory.
    struct Case {
        const char* in;
        const char* leaf;
        const char* dir;
        const char* ext;
        const char* base;
    } cases[] = {
        {"plain", "plain", "", "", "plain"},
        {"d.x\\file", "file", "d.x", "", "d.x\\file"},
        {"\\root.tar.gz", "root.tar.gz", "", ".gz", "\\root.tar"},
    };
    for (const Case& c : cases) {
        Utf8String s(c.in);
        EXPECT_STREQ(s.getPathLeaf().string(), c.leaf) << c.in;
        EXPECT_STREQ(s.getPathDir().string(), c.dir) << c.in;
        EXPECT_STREQ(s.getPathExtension().string(), c.ext) << c.in;
        EXPECT_STREQ(s.getBasePath().string(), c.base) << c.in;
    }

    // One separator joins the parts even if the base already ends in one. A name that begins with
    // a separator replaces the base, an empty name changes nothing, and a trailing separator is
    // dropped.
    struct Append {
        const char* base;
        const char* name;
        const char* out;
    } appends[] = {
        {"a", "d", "a\\d"}, {"a\\", "d", "a\\d"}, {"a", "\\x\\", "\\x"}, {"a", "", "a"}, {"", "n\\", "n"},
    };
    for (const Append& a : appends) {
        Utf8String s(a.base);
        s.appendPath(a.name);
        EXPECT_STREQ(s.string(), a.out) << a.base << " + " << a.name;
    }
    Utf8String own("dir");
    // The argument points into the string's own buffer, which has to grow for the result.
    own.appendPath(own.string());
    EXPECT_STREQ(own.string(), "dir\\dir");
    EXPECT_STREQ(Utf8String("x").appendPathCopy("y").string(), "x\\y");

    Utf8String rest;
    // A leading separator is skipped, the first component is returned and the remainder goes to
    // rest.
    EXPECT_STREQ(Utf8String("\\a\\b").walkPath(&rest).string(), "a");
    EXPECT_STREQ(rest.string(), "b");
    EXPECT_STREQ(Utf8String("only").walkPath(&rest).string(), "only");
    // The "b" from the previous call must be gone when no remainder is left.
    EXPECT_STREQ(rest.string(), "");

    Utf8String r("a\\b");
    EXPECT_STREQ(r.convertToResPath().string(), "a/b");
}

TEST(Utf8String, ConversionsFromWideText) {
    EXPECT_STREQ(Utf8String(u"\u00e9t\u00e9").string(), "\xC3\xA9t\xC3\xA9");
    // A character above 0xFFFF takes four bytes in UTF-8.
    EXPECT_STREQ(Utf8String(U"\U0001F600").string(), "\xF0\x9F\x98\x80");
    EXPECT_TRUE(Utf8String(u"", 0).isEmpty());
    const Utf8String s("a\xC3\xA9");
    EXPECT_EQ(s.getUtf32Length(), 2u);
    size_t next;
    // The index counts bytes: the two-byte character begins at byte 1.
    EXPECT_EQ(s.getUtf32At(1, &next), 0xE9);
    char32_t out[3];
    s.getUtf32(out);
    EXPECT_EQ(out[1], char32_t(0xE9));
    Utf8String t;
    EXPECT_EQ(t.setTo(u"ok", 2), 0);
    EXPECT_STREQ(t.string(), "ok");
    EXPECT_STREQ(Utf8String(Utf16String("round trip \xE2\x82\xAC")).string(), "round trip \xE2\x82\xAC");
}

namespace {
std::u16string str(const Utf16String& s) {
    // The size is passed on, so the comparison covers the whole string and does not stop at a zero
    // unit.
    return std::u16string(s.string(), s.size());
}
} // namespace

TEST(Utf16String, EditingTables) {
    // remove() keeps len units from begin and drops the rest: 2 from 1 turns "abcd" into "bc". A
    // length past the end is cut, and a begin past the end leaves nothing.
    struct Remove {
        size_t len, begin;
        const char16_t* out;
    } removes[] = {{2, 1, u"bc"}, {2, 7, u""}, {4, 0, u"abcd"}, {9, 2, u"cd"}, {0, 1, u""}};
    for (const Remove& r : removes) {
        Utf16String s(u"abcd");
        Utf16String shared(s);
        EXPECT_EQ(s.remove(r.len, r.begin), 0);
        EXPECT_EQ(str(s), r.out) << r.len << "/" << r.begin;
        EXPECT_EQ(str(shared), u"abcd");
    }

    Utf16String ins(u"ab");
    // A position past the end appends.
    ins.insert(9, u"x");
    EXPECT_EQ(str(ins), u"abx");
    ins.insert(1, u"YZ");
    EXPECT_EQ(str(ins), u"aYZbx");
    Utf16String empty;
    empty.insert(3, u"new");
    EXPECT_EQ(str(empty), u"new");
    // The string is "aYZbx", so the two units from position 3 are "bx".
    ins.insert(0, ins.string() + 3, 2); // units from its own buffer
    EXPECT_EQ(str(ins), u"bxaYZbx");

    const Utf16String s(u"abcb");
    EXPECT_EQ(s.findFirst(u'b'), 1);
    EXPECT_EQ(s.findLast(u'b'), 3);
    EXPECT_EQ(s.findFirst(u'z'), -1);
    EXPECT_EQ(s.findLast(u'z'), -1);
    EXPECT_TRUE(s.startsWith(Utf16String(u"ab")));
    EXPECT_TRUE(s.startsWith(u"abc"));
    EXPECT_FALSE(s.startsWith(u"abcbx"));
    EXPECT_FALSE(s.startsWith(Utf16String(u"abcbx")));
}

TEST(Utf16String, CopyOnWriteAndConversion) {
    Utf16String a(u"AbC");
    Utf16String b(a);
    EXPECT_EQ(b.makeLower(), 0);
    EXPECT_EQ(str(b), u"abc");
    EXPECT_EQ(str(a), u"AbC");
    b.replaceAll(u'b', u'B');
    EXPECT_EQ(str(b), u"aBc");
    b.append(b);
    EXPECT_EQ(str(b), u"aBcaBc");

    // Takes 2 units from position 1.
    Utf16String range(a, 2, 1);
    EXPECT_EQ(str(range), u"bC");
    // The length of 99 is cut to the whole string, so no new buffer is needed.
    Utf16String whole(a, 99, 0);
    EXPECT_EQ(whole.string(), a.string()); // the whole string is shared

    // 0x1F600 does not fit one unit. Less 0x10000 it is 0xF600; the upper bits 0x3D give 0xD83D
    // and the lower ten, 0x200, give 0xDE00.
    EXPECT_EQ(str(Utf16String("\xF0\x9F\x98\x80")), std::u16string({0xD83D, 0xDE00}));
    EXPECT_TRUE(Utf16String("\xE2\x82").isEmpty()); // incomplete last sequence
    EXPECT_EQ(str(Utf16String(Utf8String("h\xC3\xA9"))), u"h\u00e9");
    // A string that is a prefix of another comes first.
    EXPECT_LT(Utf16String(u"ab").compare(Utf16String(u"abc")), 0);
}
