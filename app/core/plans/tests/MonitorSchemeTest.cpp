/*
 * Tests the monitor scheme, its tasks with their windows and channels, and the projects that refer
 * to tasks by id. Scheme tests go through files in a temporary directory and check the result
 * code, LastError and what was kept; the last test works on a task in memory. Window numbers in
 * the file start at 1, while GetWindow takes slots from 0. As SaveFile writes to the path of the
 * last LoadFile, a scheme must be loaded, even without success, before it can be saved.
 */
#include "XMLMonitorScheme.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class MonitorSchemeTest : public ::testing::Test {
protected:
    QByteArray Path(const char* name) const { return dir.filePath(QLatin1String(name)).toUtf8(); }
    QTemporaryDir dir;
};

TEST_F(MonitorSchemeTest, FixtureRoundTrip) {
    const QByteArray path = CopyFixture("MonitorScheme.xml", dir.path(), QStringLiteral("MonitorScheme.xml"));
    const QByteArray original = ReadAll(QString::fromUtf8(path));
    XMLMonitorScheme scheme;
    ASSERT_EQ(scheme.LoadFile(path), 0);
    // The last id given out, not the next one: the task added to this fixture in the next test
    // gets 8.
    EXPECT_EQ(scheme.IdCreator(), 7);
    XMLTask* task = scheme.FindTask(3);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetWindowCount(), 4);
    ASSERT_NE(task->GetWindow(1), nullptr);
    EXPECT_EQ(task->GetWindow(1)->ChannelCount(), 2);
    EXPECT_EQ(task->GetWindow(3)->GetFirstChannel()->presetPos, 2);
    // A window without channels is still there as an object, so callers get a count of 0 and not a
    // null pointer.
    EXPECT_EQ(task->GetWindow(0)->ChannelCount(), 0);
    ASSERT_EQ(scheme.SaveFile(), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(path)).toStdString(), original.toStdString());
}

TEST_F(MonitorSchemeTest, EmptySchemeAndIds) {
    XMLMonitorScheme scheme;
    // A missing file gives -102 but leaves the path set, so the save below creates it.
    EXPECT_EQ(scheme.LoadFile(Path("MonitorScheme.xml")), -102);
    EXPECT_EQ(scheme.LastError(), "Load File Failed");
    ASSERT_EQ(scheme.SaveFile(), 0);
    EXPECT_TRUE(ReadAll(QString::fromUtf8(Path("MonitorScheme.xml"))).contains("<MonitorScheme />"));
    XMLMonitorScheme back;
    ASSERT_EQ(back.LoadFile(Path("MonitorScheme.xml")), 0);
    // A file without a Tasks element is valid and starts the ids at 0; a Tasks element without
    // idCreator is an error, as the table in the next test shows.
    EXPECT_EQ(back.IdCreator(), 0);
    EXPECT_EQ(back.GetFirstTask(), nullptr);

    XMLMonitorScheme loaded;
    ASSERT_EQ(loaded.LoadFile(CopyFixture("MonitorScheme.xml", dir.path(), QStringLiteral("m.xml"))), 0);
    // The id passed here is 0; AddTask replaces it with the next one, 7 + 1 = 8.
    auto* task = new XMLTask(0, "New", 4);
    EXPECT_EQ(loaded.AddTask(task), 0);
    EXPECT_EQ(task->GetId(), 8);
    // A null task is refused and uses up no id: the file saved below still has idCreator 8.
    EXPECT_EQ(loaded.AddTask(nullptr), -1);
    EXPECT_TRUE(loaded.TaskNameExists("New"));
    EXPECT_FALSE(loaded.TaskNameExists(""));
    ASSERT_EQ(loaded.SaveFile(), 0);
    EXPECT_TRUE(ReadAll(dir.filePath(QStringLiteral("m.xml"))).contains("<Tasks idCreator=\"8\">"));

    // Deleting a task removes the project entries that refer to it.
    EXPECT_EQ(loaded.DeleteTask(3), 0);
    EXPECT_EQ(loaded.DeleteTask(3), -1);
    XMLProject* night = loaded.GetFirstProject();
    ASSERT_NE(night, nullptr);
    XMLItemTask* item = night->GetFirstItemTask();
    ASSERT_NE(item, nullptr);
    // The project's entry for task 3 went with the task, which leaves the one for task 7 as first
    // and last.
    EXPECT_EQ(item->taskId, 7);
    // 3000000000 is above the int32_t maximum of 2147483647, so the field holds the same 32 bits
    // as 3000000000 - 4294967296 = -1294967296. A reader that clamped or rejected large values
    // would fail here.
    EXPECT_EQ(item->beginTime, int32_t(3000000000u));
    EXPECT_EQ(night->GetNextItemTask(), nullptr);
}

TEST_F(MonitorSchemeTest, ErrorCodesAndLastErrors) {
    // A load stops at the first missing attribute and LastError names it, while the tasks read up
    // to then stay. In the third row task 1 is complete and task 2 has no name, so one is kept; in
    // the fourth the task stays although its channel is incomplete.
    const struct {
        const char* text;
        int result;
        const char* error;
        int tasksKept;
    } cases[] = {
        {"<Other />", -201, "Not Found Root Node", 0},
        {"<MonitorScheme><Tasks /></MonitorScheme>", -202, "Not Found Attribute=[idCreator]", 0},
        {"<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"1\" name=\"a\" windows=\"1\" /><Task id=\"2\" windows=\"1\" "
         "/></Tasks></MonitorScheme>",
         -202, "Not Found Attribute=[name]", 1},
        {"<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"a\" windows=\"1\"><Window wndNO=\"1\"><Channel "
         "id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"5\" /></Window></Task></Tasks></MonitorScheme>",
         -202, "Not Found Attribute=[presetPos]", 1},
        {"<MonitorScheme><Projects><Project name=\"p\"><ITask id=\"1\" /></Project></Projects></MonitorScheme>", -202,
         "Not Found Attribute=[beginTime]", 0},
    };
    for (const auto& c : cases) {
        WriteAll(dir.filePath(QStringLiteral("s.xml")), c.text);
        XMLMonitorScheme scheme;
        EXPECT_EQ(scheme.LoadFile(Path("s.xml")), c.result) << c.text;
        // Wrapped in QByteArray so that the characters are compared and not a pointer.
        EXPECT_EQ(scheme.LastError(), QByteArray(c.error));
        int tasks = 0;
        for (XMLTask* t = scheme.GetFirstTask(); t; t = scheme.GetNextTask())
            ++tasks;
        EXPECT_EQ(tasks, c.tasksKept) << c.text;
    }
    XMLMonitorScheme scheme;
    EXPECT_EQ(scheme.LoadFile(nullptr), -101);
    EXPECT_EQ(scheme.LastError(), "Invalid Param");
    EXPECT_EQ(scheme.SaveFile(), -101);

    // Windows out of range are skipped; a count above 64 becomes the largest layout.
    WriteAll(
        dir.filePath(QStringLiteral("s.xml")),
        "<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"1\" name=\"a\" windows=\"2\"><Window wndNO=\"5\"><Channel "
        "id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"5\" presetPos=\"0\" /></Window></Task><Task id=\"2\" "
        "name=\"b\" windows=\"70\" /></Tasks><Projects><Project name=\"p\"><ITask id=\"1\" beginTime=\"5\" "
        "/></Project></Projects></MonitorScheme>");
    // The same object loads again after the failed call above, so an earlier error does not block
    // it.
    ASSERT_EQ(scheme.LoadFile(Path("s.xml")), 0);
    // Window 5 lies beyond the 2 windows the task states, so its channel is dropped and the load
    // still succeeds.
    EXPECT_EQ(scheme.FindTask(1)->GetWindow(1)->ChannelCount(), 0);
    EXPECT_EQ(scheme.FindTask(2)->GetWindowCount(), 16);
    EXPECT_NE(scheme.FindTask(2)->GetWindow(15), nullptr);
    // An ITask without endTime reads as 0, whereas a missing beginTime fails the load.
    EXPECT_EQ(scheme.GetFirstProject()->GetFirstItemTask()->endTime, 0);
}

// A window count that is none of the layouts 1, 4, 9 and 16 (a hand-edited file) becomes the
// smallest layout that holds the windows it names and fills; the channels of the windows it names
// stay, and a save writes the new count with them.
TEST_F(MonitorSchemeTest, WindowCountsBecomeLayouts) {
    struct Case {
        int windows;
        QList<int> filled; // window numbers given a channel in the file
        int count;         // the task's count once read
        QList<int> kept;   // the windows that hold their channel then
    };
    // Windows are checked against the count in the file, before it is changed: with 12, window 14
    // is dropped although the result is 16, and with 0 even window 1 is. Up to 16 the count goes
    // up to the next layout, so 6 becomes 9. Above that it becomes 16, unless a window past 16 has
    // a channel: then it stays, limited to 64, so 25 remains 25 and 70 becomes 64.
    const Case cases[] = {
        {4, {2}, 4, {2}},     {6, {2}, 9, {2}},
        {6, {}, 9, {}},       {12, {3, 14}, 16, {3}},
        {0, {1}, 1, {}},      {-3, {}, 1, {}},
        {70, {3}, 16, {3}},   {70, {3, 20}, 64, {3, 20}},
        {25, {20}, 25, {20}}, {1000000, {64, 65}, 64, {64}},
    };
    for (const Case& c : cases) {
        QByteArray text = "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"a\" windows=\"" +
                          QByteArray::number(c.windows) + "\">";
        for (int w : c.filled)
            text += "<Window wndNO=\"" + QByteArray::number(w) +
                    "\"><Channel id=\"5\" no=\"1\" subStream=\"1\" timeSpan=\"10\" presetPos=\"0\" /></Window>";
        text += "</Task></Tasks></MonitorScheme>";
        const std::string what = "windows=" + std::to_string(c.windows);
        WriteAll(dir.filePath(QStringLiteral("s.xml")), text);
        // The first pass reads the text above and saves it; the second reads that saved file and
        // must find the same count and windows, so the change of count happens once and is stable.
        for (int pass = 0; pass < 2; ++pass) { // as read, and as written back
            XMLMonitorScheme scheme;
            ASSERT_EQ(scheme.LoadFile(Path("s.xml")), 0) << what;
            XMLTask* task = scheme.FindTask(1);
            ASSERT_NE(task, nullptr) << what;
            EXPECT_EQ(task->GetWindowCount(), c.count) << what;
            QList<int> kept;
            // Runs over the largest possible number of slots, so that those past the count are
            // checked to be null as well.
            for (int slot = 0; slot < XMLTask::kMaxWindows; ++slot) {
                EXPECT_EQ(task->GetWindow(slot) != nullptr, slot < c.count) << what << " slot " << slot;
                if (task->GetWindow(slot) && task->GetWindow(slot)->ChannelCount() == 1)
                    kept << slot + 1;
            }
            EXPECT_EQ(kept, c.kept) << what;
            ASSERT_EQ(scheme.SaveFile(), 0);
        }
    }
}

TEST_F(MonitorSchemeTest, DamagedSchemeIsKeptUntilNewContent) {
    // The closing tag of the root is missing, so the parser fails with -102 before the absent name
    // attribute could give -202.
    const QByteArray damaged = "<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"1\" windows=\"1\" /></Tasks>";
    WriteAll(dir.filePath(QStringLiteral("s.xml")), damaged);
    XMLMonitorScheme scheme;
    EXPECT_EQ(scheme.LoadFile(Path("s.xml")), -102);
    // Unlike after a missing file, saving is refused while the scheme has no new content, since it
    // would replace the damaged file with an empty scheme.
    EXPECT_EQ(scheme.SaveFile(), -102);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("s.xml"))), damaged);
    // With a task added the save goes ahead, and the damaged text is kept beside it with ".bad"
    // added to the name.
    scheme.AddTask(new XMLTask(0, "fresh", 1));
    EXPECT_EQ(scheme.SaveFile(), 0);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("s.xml.bad"))), damaged);
}

TEST(XMLTaskTest, WindowsCyclesAndCopies) {
    XMLTask task(1, QByteArray(80, 'n'), 0);
    EXPECT_EQ(task.GetName().size(), 63);
    // 64 is the most a task takes; a refused count leaves the old one, here 0.
    EXPECT_EQ(task.SetWindowCount(65), -1);
    EXPECT_EQ(task.GetWindowCount(), 0);
    ASSERT_EQ(task.SetWindowCount(4), 0);
    EXPECT_EQ(task.GetWindow(64), nullptr);
    EXPECT_EQ(task.GetWindow(-1), nullptr);
    XMLWindow* w = task.GetWindow(2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NextChannelCyclic(true), nullptr);
    XMLChannel* a = w->AddChannel(1, 0, 0, 5, 0);
    XMLChannel* b = w->AddChannel(1, 1, 0, 5, 0);
    // A new cycle stands before its first channel, so the first advance gives a and the third
    // wraps back to it.
    const XMLChannel* expected[] = {a, b, a, b};
    for (const XMLChannel* e : expected)
        EXPECT_EQ(w->NextChannelCyclic(true), e);
    // The restart counts as showing a, so the next advance gives b.
    EXPECT_EQ(w->NextChannelCyclic(false), a);
    EXPECT_EQ(w->NextChannelCyclic(true), b);

    XMLTask* copy = task.Clone();
    EXPECT_EQ(copy->GetId(), 1);
    EXPECT_EQ(copy->GetWindow(2)->ChannelCount(), 2);
    EXPECT_NE(copy->GetWindow(2), w);
    // Shrinking removes slots 2 and 3, so w must not be used from here on. The copy has windows of
    // its own and keeps both channels.
    ASSERT_EQ(task.SetWindowCount(2), 0);
    EXPECT_EQ(task.GetWindow(2), nullptr);
    EXPECT_EQ(copy->GetWindow(2)->ChannelCount(), 2);
    EXPECT_EQ(copy->CopyFrom(nullptr), -1);
    // Clone hands its result to the caller, who deletes it.
    delete copy;
}
