// The recording plan's week: where each section's bar lies, and the day dialog's checks, copies and
// day boxes.
#include "CPictureButton.h"
#include "CStorePlanTable.h"
#include "CTimeSect.h"
#include "PromptLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

// Tests the weekly plan widget and its day dialog by driving the real controls and comparing
// pixels, stored times and prompt texts. Functions ending in _data supply named rows, and the slot
// of the same name runs once per row. Plans are written into the table's buffer or handed to the
// dialog by pointer, and changes made in the dialog reach the week through OK. Each run builds its
// own widgets and week, so rows don't depend on one another. The metatype declaration lets a
// TimeSection travel through the test data columns.
Q_DECLARE_METATYPE(TimeSection)

namespace {
// Takes begin then end, each as hour, minute, second. Nothing is range checked, so an end of
// 24:00:00 or a reversed period can be built on purpose.
TimeSection Section(int bh, int bm, int bs, int eh, int em, int es) {
    TimeSection s;
    s.beginHour = bh;
    s.beginMinute = bm;
    s.beginSecond = bs;
    s.endHour = eh;
    s.endMinute = em;
    s.endSecond = es;
    return s;
}

bool Same(const TimeSection& a, const TimeSection& b) {
    return a.beginHour == b.beginHour && a.beginMinute == b.beginMinute && a.beginSecond == b.beginSecond &&
           a.endHour == b.endHour && a.endMinute == b.endMinute && a.endSecond == b.endSecond;
}

bool SameDay(const DaySections& a, const DaySections& b) {
    for (int s = 0; s < kDaySections; ++s)
        if (!Same(a[s], b[s]))
            return false;
    return true;
}

// A week whose day d, section s is d:s0 to d:s5 (hours:minutes), so every day differs.
WeekSections NumberedWeek() {
    // Day 6, section 5 becomes 06:50:00 to 06:55:00. The sections of a day lie five minutes apart,
    // so an unedited day has no overlap of its own.
    WeekSections week{};
    for (int d = 0; d < kPlanDays; ++d)
        for (int s = 0; s < kDaySections; ++s)
            week[d][s] = Section(d, s * 10, 0, d, s * 10 + 5, 0);
    return week;
}

// Writes through the edit widgets, as a user would. A begin after its end is accepted here; the
// dialog judges the pair only on OK.
void SetPair(CTimeSect& dialog, int section, QTime begin, QTime end) {
    dialog.BeginEdit(section)->setTime(begin);
    dialog.EndEdit(section)->setTime(end);
}
} // namespace

class StorePlanTableTest : public QObject {
    Q_OBJECT
private slots:
    // The expected bars follow from an axis that starts at x 36 and gives 24 hours 539 pixels,
    // with rows 30 pixels apart from y 27. One hour is 22.46 pixels, so 01:00 on day 3 lies at 36
    // + 22 = 58 with width 22, and y is 27 + 3 * 30 = 117. Fractions are dropped.
    void barGeometry_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<TimeSection>("section");
        QTest::addColumn<QRect>("bar");
        QTest::newRow("whole Sunday") << 0 << Section(0, 0, 0, 24, 0, 0) << QRect(36, 27, 539, 30);
        QTest::newRow("one hour on Wednesday") << 3 << Section(1, 0, 0, 2, 0, 0) << QRect(58, 117, 22, 30);
        QTest::newRow("up to the end of Saturday") << 6 << Section(12, 0, 0, 24, 0, 0) << QRect(305, 207, 269, 30);
        // 90 seconds come to about 0.56 pixels, yet the bar must be 1 wide: a period that isn't
        // empty stays visible however short it is.
        QTest::newRow("90 seconds") << 1 << Section(10, 0, 0, 10, 1, 30) << QRect(260, 57, 1, 30);
        QTest::newRow("35 seconds within a minute") << 2 << Section(10, 0, 5, 10, 0, 40) << QRect(260, 87, 1, 30);
        // QCOMPARE wants exactly a default QRect here, so a period without length must not yield
        // some other empty rectangle at its position.
        QTest::newRow("reversed") << 4 << Section(10, 0, 0, 9, 0, 0) << QRect();
        QTest::newRow("begin equals end") << 5 << Section(8, 0, 0, 8, 0, 0) << QRect();
        QTest::newRow("all zero") << 0 << TimeSection() << QRect();
    }
    void barGeometry() {
        QFETCH(int, day);
        QFETCH(TimeSection, section);
        QFETCH(QRect, bar);
        CStorePlanTable table;
        // The expected rectangles are absolute pixels, so the widget's size is pinned before they
        // are compared.
        QCOMPARE(table.size(), QSize(650, 265));
        table.GetSectionBuffer(true)[day][2] = section;
        table.SetPaintRect();
        QCOMPARE(table.BarRect(day, 2), bar);
        // Only one slot was filled, so a bar anywhere else would mean that days or sections got
        // mixed up.
        for (int d = 0; d < kPlanDays; ++d)
            for (int s = 0; s < kDaySections; ++s)
                if (d != day || s != 2)
                    QVERIFY(table.BarRect(d, s).isEmpty());
        // Drawing never changes the plan.
        QVERIFY(Same(table.GetSectionBuffer(false)[day][2], section));
    }

    // The whole day's bar ends at the axis' right end; a zeroed buffer has no bars.
    void axisEnds() {
        CStorePlanTable table;
        table.GetSectionBuffer(true)[0][0] = Section(0, 0, 0, 24, 0, 0);
        table.SetPaintRect();
        // x plus width gives 36 + 539 = 575. QRect::right() would give 574, as it names the last
        // pixel inside.
        QCOMPARE(table.BarRect(0, 0).x() + table.BarRect(0, 0).width(), 575);
        // Asking with true has to hand back an emptied week: nothing else here removes the section
        // set above, and its bar must be gone after the repaint.
        table.GetSectionBuffer(true);
        table.SetPaintRect();
        QVERIFY(table.BarRect(0, 0).isEmpty());
    }

    // The buttons share the bars' step of 30 pixels per day, so day 6 has its button at y 215, 8
    // below the top of its bar at 207. A change to the row height must move both.
    void setButtons() {
        CStorePlanTable table;
        for (int day = 0; day < kPlanDays; ++day) {
            QCOMPARE(table.SetButton(day)->pos(), QPoint(582, 35 + 30 * day));
            QCOMPARE(table.SetButton(day)->text(), QStringLiteral("Config.Set"));
        }
    }

    // What the dialog shows: an hour of 24 as 23:59; the edited day's box ticked and locked.
    void showsSections() {
        CTimeSect dialog;
        DaySections day{};
        day[0] = Section(8, 30, 0, 24, 0, 0);
        // A begin of 24 needs the same treatment as an end, since QTime has no hour 24 and
        // QTime(24, 0) would be invalid.
        day[1] = Section(24, 0, 0, 24, 0, 0);
        dialog.SetSections(day);
        WeekSections week{};
        dialog.SetWeekBuffer(&week, 3);
        QCOMPARE(dialog.BeginEdit(0)->time(), QTime(8, 30));
        QCOMPARE(dialog.EndEdit(0)->time().toString("HH:mm"), QStringLiteral("23:59"));
        QCOMPARE(dialog.BeginEdit(1)->time().toString("HH:mm"), QStringLiteral("23:59"));
        QCOMPARE(dialog.EndEdit(0)->displayFormat(), QStringLiteral("HH:mm"));
        for (int d = 0; d < kPlanDays; ++d) {
            QCOMPARE(dialog.DayBox(d)->isChecked(), d == 3);
            QCOMPARE(dialog.DayBox(d)->isEnabled(), d != 3);
            QCOMPARE(dialog.CopyFlag(d), d == 3);
        }
    }

    // OK with two periods of the day overlapping keeps the dialog open and the week as it was, the
    // refusal naming both; periods that only meet, and empty ones, are taken.
    void overlappingPeriods_data() {
        QTest::addColumn<QTime>("firstBegin");
        QTest::addColumn<QTime>("firstEnd");
        QTest::addColumn<QTime>("secondBegin");
        QTest::addColumn<QTime>("secondEnd");
        QTest::addColumn<QString>("refusal"); // empty: taken
        // Sections 0 and 3 are named Sect_1 and Sect_4 because the message counts from one. The
        // two-argument arg() below fills both periods in a single pass.
        const QString overlap =
            QStringLiteral("Prompt: Config.tip.Config.Sect_1 (%1) overlaps Config.Sect_4 (%2): periods of a day may "
                           "not overlap.");
        QTest::newRow("08-12 and 10-14") << QTime(8, 0) << QTime(12, 0) << QTime(10, 0) << QTime(14, 0)
                                         << overlap.arg(QStringLiteral("08:00-12:00"), QStringLiteral("10:00-14:00"));
        QTest::newRow("one inside the other")
            << QTime(0, 0) << QTime(23, 59) << QTime(10, 0) << QTime(11, 0)
            << overlap.arg(QStringLiteral("00:00-23:59"), QStringLiteral("10:00-11:00"));
        QTest::newRow("the same period twice")
            << QTime(6, 30) << QTime(7, 15) << QTime(6, 30) << QTime(7, 15)
            << overlap.arg(QStringLiteral("06:30-07:15"), QStringLiteral("06:30-07:15"));
        // An end equal to the next begin is no overlap, so the dialog's comparison has to be
        // strict.
        QTest::newRow("meeting at 12:00") << QTime(8, 0) << QTime(12, 0) << QTime(12, 0) << QTime(14, 0) << QString();
        QTest::newRow("an empty period inside")
            << QTime(8, 0) << QTime(12, 0) << QTime(10, 0) << QTime(10, 0) << QString();
    }
    // Sections other than 0 and 3 stay at 00:00-00:00. Being empty they can't clash, not even in
    // the row where the first period spans 00:00-23:59.
    void overlappingPeriods() {
        QFETCH(QTime, firstBegin);
        QFETCH(QTime, firstEnd);
        QFETCH(QTime, secondBegin);
        QFETCH(QTime, secondEnd);
        QFETCH(QString, refusal);
        CTimeSect dialog;
        WeekSections week{};
        const WeekSections before = week;
        // Loading the day comes before SetPair, because it fills the same edits and would
        // overwrite the pairs under test.
        dialog.SetSections(week[1]);
        dialog.SetWeekBuffer(&week, 1);
        SetPair(dialog, 0, firstBegin, firstEnd);
        SetPair(dialog, 3, secondBegin, secondEnd);
        // Has to exist before OK is triggered, since the refusal is read back from its lines.
        PromptLog prompts;
        dialog.slot_onBtnOk();
        if (refusal.isEmpty()) {
            QVERIFY(prompts.Lines().isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            return;
        }
        QCOMPARE(prompts.Lines(), QStringList{refusal});
        // Rejected is 0, which is also a QDialog's result before anything closes it, so this shows
        // that the dialog was not accepted.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        for (int d = 0; d < kPlanDays; ++d)
            QVERIFY(SameDay(week[d], before[d]));
    }

    // OK: any begin after its end keeps the dialog open and the week as it was; otherwise the six
    // pairs go to the edited day and every ticked day, an end of 23:59 as 24:00:00.
    void ok_data() {
        QTest::addColumn<int>("badSection"); // -1 none
        QTest::addColumn<QList<int>>("tickedDays");
        QTest::newRow("own day only") << -1 << QList<int>();
        QTest::newRow("two more days") << -1 << QList<int>{0, 6};
        // Day 1 is ticked as well, so a refusal must also leave the copy targets unchanged.
        QTest::newRow("reversed first section") << 0 << QList<int>{1};
        QTest::newRow("reversed last section") << 5 << QList<int>();
    }
    void ok() {
        QFETCH(int, badSection);
        QFETCH(QList<int>, tickedDays);
        const int edited = 2;
        CTimeSect dialog;
        WeekSections week = NumberedWeek();
        const WeekSections before = week;
        dialog.SetSections(week[edited]);
        dialog.SetWeekBuffer(&week, edited);
        // The rows never list day 2: it is the edited day, its box is disabled, and click() does
        // nothing on a disabled button.
        for (int day : tickedDays)
            dialog.DayBox(day)->click();
        SetPair(dialog, 0, QTime(1, 0), QTime(2, 0));
        SetPair(dialog, 1, QTime(22, 0), QTime(23, 59));
        // An empty period away from midnight must be stored as 05:00-05:00, not reset to zero.
        SetPair(dialog, 2, QTime(5, 0), QTime(5, 0));
        // The remaining pairs are zeroed explicitly, as the numbered week loaded 02:30-02:35 and
        // its followers into them.
        SetPair(dialog, 3, QTime(0, 0), QTime(0, 0));
        SetPair(dialog, 4, QTime(0, 0), QTime(0, 0));
        SetPair(dialog, 5, QTime(0, 0), QTime(0, 0));
        // 09:00-08:59 is reversed by one minute, the smallest step the HH:mm edits show.
        if (badSection >= 0)
            SetPair(dialog, badSection, QTime(9, 0), QTime(8, 59));

        PromptLog prompts;
        dialog.slot_onBtnOk();
        if (badSection >= 0) {
            QCOMPARE(prompts.Lines(),
                     QStringList{QStringLiteral("Prompt: Config.tip.Config.Sect_%1 (09:00-08:59): the start must not "
                                                "be later than the end.")
                                     .arg(badSection + 1)});
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            for (int d = 0; d < kPlanDays; ++d)
                QVERIFY(SameDay(week[d], before[d]));
            return;
        }
        QVERIFY(prompts.Lines().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Starts zeroed, which already matches sections 3 to 5 as entered above.
        DaySections expected{};
        expected[0] = Section(1, 0, 0, 2, 0, 0);
        expected[1] = Section(22, 0, 0, 24, 0, 0);
        expected[2] = Section(5, 0, 0, 5, 0, 0);
        for (int d = 0; d < kPlanDays; ++d) {
            // Days neither edited nor ticked must keep their numbered sections; as these differ
            // per day, a copy to the wrong day shows up.
            const bool replaced = d == edited || tickedDays.contains(d);
            QVERIFY2(SameDay(week[d], replaced ? expected : before[d]), qPrintable(QString::number(d)));
        }
    }

    // The day boxes and "copy all": clicks in order, then the flags and the copy-all box.
    void dayBoxes_data() {
        QTest::addColumn<QList<int>>("clicks"); // day numbers; 7 is the copy-all box
        QTest::addColumn<QList<int>>("flagged");
        QTest::addColumn<bool>("copyAll");
        const QList<int> all{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("nothing") << QList<int>() << QList<int>{3} << false;
        QTest::newRow("copy all") << QList<int>{7} << all << true;
        // The second click clears the other days but leaves day 3, the edited one, flagged.
        QTest::newRow("copy all twice") << QList<int>{7, 7} << QList<int>{3} << false;
        // The copy-all box must tick itself once the last missing day is ticked by hand.
        QTest::newRow("every other day by hand") << QList<int>{0, 1, 2, 4, 5, 6} << all << true;
        // Clearing day 5 unticks copy all without clearing the remaining days.
        QTest::newRow("copy all, one cleared") << QList<int>{7, 5} << QList<int>{0, 1, 2, 3, 4, 6} << false;
        QTest::newRow("one day ticked and cleared") << QList<int>{1, 1} << QList<int>{3} << false;
        QTest::newRow("some days") << QList<int>{0, 6} << QList<int>{0, 3, 6} << false;
    }
    void dayBoxes() {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, flagged);
        QFETCH(bool, copyAll);
        CTimeSect dialog;
        WeekSections week{};
        dialog.SetWeekBuffer(&week, 3);
        // click() is used rather than setChecked() because it also emits clicked(), as a real
        // press does.
        for (int click : clicks)
            (click == 7 ? dialog.CopyAllBox() : dialog.DayBox(click))->click();
        for (int d = 0; d < kPlanDays; ++d) {
            QCOMPARE(dialog.CopyFlag(d), flagged.contains(d));
            QCOMPARE(dialog.DayBox(d)->isChecked(), flagged.contains(d));
        }
        // Checked after the clicks, since copy all must neither clear nor unlock the edited day.
        QVERIFY(dialog.DayBox(3)->isChecked());
        QVERIFY(!dialog.DayBox(3)->isEnabled());
        QCOMPARE(dialog.CopyAllBox()->isChecked(), copyAll);
    }

    // The set buttons run the dialog of their day: OK takes its week, Cancel leaves the buffer.
    void editDay_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void editDay() {
        QFETCH(bool, accept);
        CStorePlanTable table;
        table.GetSectionBuffer(true) = NumberedWeek();
        table.SetPaintRect();
        // Proves that the callback found the dialog; without it, the cancel row could pass with no
        // dialog opened.
        bool seen = false;
        // Must be queued before the click below, which doesn't return until the modal dialog
        // closes. The timer then fires inside the dialog's own event loop and operates it from
        // there.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CTimeSect*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            // Sunday's other sections lie between 00:10 and 00:55, so this period overlaps none of
            // them and OK can accept it.
            SetPair(*dialog, 0, QTime(6, 0), QTime(23, 59));
            if (accept)
                dialog->slot_onBtnOk();
            else
                dialog->slot_onBtnCancel();
        });
        table.SetButton(0)->click(); // Sunday
        QVERIFY(seen);
        const WeekSections& after = table.GetSectionBuffer(false);
        const WeekSections numbered = NumberedWeek();
        // One comparison serves both rows: the new period must be there after OK and must not be
        // there after Cancel. The end entered as 23:59 is expected as 24:00:00.
        QCOMPARE(Same(after[0][0], Section(6, 0, 0, 24, 0, 0)), accept);
        for (int d = 1; d < kPlanDays; ++d)
            QVERIFY(SameDay(after[d], numbered[d]));
        if (accept) {
            // No SetPaintRect call is made here after OK, so the table must have updated the bar
            // itself. 06:00 lies 134.75 pixels along the axis, giving x 170, and 18 hours give
            // width 404.
            QCOMPARE(table.BarRect(0, 0), QRect(170, 27, 404, 30));
            // Opening the day again shows the end as 23:59.
            CTimeSect again;
            again.SetSections(after[0]);
            QCOMPARE(again.EndEdit(0)->time().toString("HH:mm"), QStringLiteral("23:59"));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below is required
// because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(StorePlanTableTest)
#include "StorePlanTableTest.moc"
