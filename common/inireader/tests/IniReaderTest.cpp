/*
 * Checks the reader's line rules and its answer for files that cannot be opened. Each table case
 * writes its bytes to a fresh temporary file, builds a reader on that path and compares the value
 * of one key. Case texts end at their first NUL, so a NUL byte cannot be tested this way.
 */
#include "IniReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The local QFile closes on return, which flushes the content, so the reader opened on the
// returned path sees all of it. The folder belongs to the caller and must outlive the reading.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

struct Case {
    const char* content;
    const char* key;
    const char* expected;
};

} // namespace

TEST(IniReader, LineRules) {
    const Case cases[] = {
        {"[Basic]\nTitle=Main=X\n", "Basic/Title", "Main"},          // text after a second '=' is lost
        {"[Basic]\nTitle=\n", "Basic/Title", ""},                     // empty value
        {"[Basic]\nTitle\n", "Basic/Title", ""},                      // no '=': nothing stored
        {"Title=Early\n[Basic]\n", "/Title", "Early"},                // entry before any section
        {"[Basic]\nTitle=A\nTitle=B\n", "Basic/Title", "B"},          // later entry replaces
        {"[Basic]\nTitle = X\n", "Basic/Title ", " X"},               // nothing trimmed
        {"[Basic]\nTitle=X\r\n", "Basic/Title", "X"},                 // line ending removed
        {"a=[x]\nk=v\n", "a=x/k", "v"},                               // brackets anywhere make a section
        {"[Basic]\n; comment=1\n", "Basic/; comment", "1"},           // no comment syntax
        {"[basic]\nTitle=X\n", "Basic/Title", ""},                    // keys are case-sensitive
        {"\xEF\xBB\xBF[Basic]\nTitle=\xC3\xA9t\xC3\xA9\n", "Basic/Title", "\xC3\xA9t\xC3\xA9"}, // UTF-8 BOM
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        IniReader reader(WriteFile(dir, c.content));
        // Both sides are decoded as UTF-8, so the bytes C3 A9 must come back as one character. A
        // null and an empty QString compare equal, so an expected "" matches an absent key as well
        // as an empty value.
        EXPECT_EQ(reader.GetValue(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << "content: " << c.content << " key: " << c.key;
    }
}

TEST(IniReader, MissingFileAndEmptyPathGiveNothing) {
    EXPECT_EQ(IniReader(QString()).GetValue(QStringLiteral("Basic/Title")), QString());
    EXPECT_EQ(IniReader(QStringLiteral("/nonexistent/Config.ini")).GetValue(QStringLiteral("Basic/Title")), QString());
}
