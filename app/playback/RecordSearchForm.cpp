/*
 * Builds the search form of a side panel: calendar, start and end time, record or picture choice
 * and type list. AddGroups creates these widgets and keeps them in members, so it has to run
 * first; SetUpFields then gives them texts and defaults, and TakeSearchPeriod reads the chosen day
 * and times into m_begin and m_end. The free functions add what surrounds the fields: the
 * scrolling container, buttons and the skin.
 */
#include "RecordSearchForm.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "RuntimeState.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace RecordSearchForm {

namespace {

// Today selected and in bold, the header shaded, the calendar's style and locale, 00:00:00 to 23:59:59.
void SetUpDay(QCalendarWidget* calendar, QTimeEdit* begin, QTimeEdit* end) {
    // The locale first: its first day of the week rearranges the grid, and a day selected before
    // would stay highlighted in the cell where it stood, on another day.
    calendar->setStyleSheet(RuntimeState::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround"),
                                                                       QStringLiteral("OEMStyle.conf")));
    calendar->setLocale(CInitLanguage::GetInstance()->GetLocale());
    calendar->setSelectedDate(QDate::currentDate());
    // Today is marked by its text only: a background of its own would cover the selection's, and the
    // day searched would not look chosen.
    QTextCharFormat today;
    today.setFontWeight(QFont::Bold);
    calendar->setDateTextFormat(QDate::currentDate(), today);
    QTextCharFormat gray;
    gray.setBackground(QBrush(Qt::gray, Qt::SolidPattern));
    calendar->setHeaderTextFormat(gray);
    // Both times are later put on the same date, so the end is 23:59:59 and not 00:00:00, which
    // would be the start of that day.
    begin->setTime(QTime(0, 0, 0));
    end->setTime(QTime(23, 59, 59));
}

} // namespace

// Appends the time group and below it the type group to layout; back becomes the parent of both
// and so deletes them. Grid row 0 holds the calendar and row 1 the start time, so endRow has to be
// 2 or more. With 3, row 2 stays free for a row of the caller's, who gets the time group back for
// that.
QGroupBox* Fields::AddGroups(QWidget* back, QBoxLayout* layout, const char* timeName, int endRow) {
    auto* time = new QGroupBox(back);
    time->setObjectName(QLatin1String(timeName));
    auto* grid = new QGridLayout(time);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    m_calendar = new QCalendarWidget(time);
    m_calendar->setObjectName(QStringLiteral("m_calendar"));
    m_calendar->setGridVisible(true);
    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setNavigationBarVisible(true);
    m_calendar->setDateEditEnabled(true);
    // Never squeezed below its own minimum, which shows every week of the month: on a small screen
    // the panel scrolls instead.
    m_calendar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Spans both columns, since the rows below have the label in column 0 and the edit in column
    // 1.
    grid->addWidget(m_calendar, 0, 0, 1, 2);
    // Captures only the two local pointers; the new widgets go out through label and edit, which
    // lets one lambda fill different members.
    auto makeRow = [time, grid](const char* labelName, const char* editName, int row, QLabel** label,
                                QTimeEdit** edit) {
        *label = new QLabel(time);
        (*label)->setObjectName(QLatin1String(labelName));
        (*label)->setMaximumWidth(80);
        *edit = new QTimeEdit(time);
        (*edit)->setObjectName(QLatin1String(editName));
        (*edit)->setMinimumWidth(70);
        (*edit)->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        (*edit)->setContextMenuPolicy(Qt::NoContextMenu);
        grid->addWidget(*label, row, 0);
        grid->addWidget(*edit, row, 1);
    };
    makeRow("m_lbStartTime", "m_timeBeg", 1, &m_lbStartTime, &m_timeBeg);
    makeRow("m_lbEndTime", "m_timeEnd", endRow, &m_lbEndTime, &m_timeEnd);
    layout->addWidget(time);

    groupBox = new QGroupBox(back);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* typeLayout = new QVBoxLayout(groupBox);
    typeLayout->setContentsMargins(4, 2, 4, 2);
    typeLayout->setSpacing(2);
    // A common parent for the two radio buttons alone, which keeps them on one line above the type
    // row.
    auto* m_group3 = new QWidget(groupBox);
    m_group3->setObjectName(QStringLiteral("m_group3"));
    auto* radios = new QHBoxLayout(m_group3);
    radios->setContentsMargins(0, 0, 0, 0);
    m_radioRecord = new QRadioButton(m_group3);
    m_radioRecord->setObjectName(QStringLiteral("m_radioRecord"));
    m_radioPicture = new QRadioButton(m_group3);
    m_radioPicture->setObjectName(QStringLiteral("m_radioPicture"));
    radios->addWidget(m_radioRecord);
    radios->addWidget(m_radioPicture);
    typeLayout->addWidget(m_group3);
    auto* typeRow = new QHBoxLayout;
    m_lbtype = new QLabel(groupBox);
    m_lbtype->setObjectName(QStringLiteral("m_lbtype"));
    m_lbtype->setMaximumWidth(80);
    // Gets no entries here or in SetUpFields; only its label is given a text there.
    m_cmbsearchtype = new QComboBox(groupBox);
    m_cmbsearchtype->setObjectName(QStringLiteral("m_cmbsearchtype"));
    m_cmbsearchtype->setMinimumWidth(70);
    typeRow->addWidget(m_lbtype);
    typeRow->addWidget(m_cmbsearchtype);
    typeLayout->addLayout(typeRow);
    layout->addWidget(groupBox);
    return time;
}

// Besides the widgets of AddGroups, m_btnSearch and m_btnSearchResult must already exist, because
// AddGroups does not create them and their texts are set here. The owner becomes the parent of the
// button group and deletes it.
void Fields::SetUpFields(QObject* owner) {
    SetUpDay(m_calendar, m_timeBeg, m_timeEnd);
    m_lbStartTime->setText(LanguageText("Playback.StartTime"));
    m_lbEndTime->setText(LanguageText("Playback.EndTime"));
    m_btnSearch->setText(LanguageText("Playback.Query"));
    m_radioRecord->setText(LanguageText("Playback.Record"));
    m_radioPicture->setText(LanguageText("Playback.Picture"));
    m_btnSearchResult->setText(LanguageText("Playback.ShowSearchResult"));
    groupBox->setTitle(LanguageText("Playback.Type"));
    m_lbtype->setText(LanguageText("Playback.Search Type"));
    m_typeGroup = new QButtonGroup(owner);
    // The ids are what checkedId() returns: 0 for records, 1 for pictures. The group is exclusive,
    // so checking one button unchecks the other.
    m_typeGroup->addButton(m_radioRecord, 0);
    m_typeGroup->addButton(m_radioPicture, 1);
    m_radioRecord->setChecked(true);
}

// Takes a snapshot: later changes in the widgets leave m_begin and m_end alone until the next
// call. With 5 March selected and 08:30:00 and 09:15:00 entered, both values lie on 5 March, so a
// period never crosses midnight.
void Fields::TakeSearchPeriod() {
    const QDate day = m_calendar->selectedDate();
    m_begin = QDateTime(day, m_timeBeg->time());
    m_end = QDateTime(day, m_timeEnd->time());
}

// Puts a scroll area into layout and hands out two things: the inner widget through fields, to be
// used as parent of the form's widgets, and its layout as the result, to which they are added.
QVBoxLayout* AddScrolledFields(QWidget* back, QBoxLayout* layout, QWidget** fields) {
    auto* scroll = new QScrollArea(back);
    scroll->setObjectName(QStringLiteral("m_fieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The panel has the side's fixed width, which a calendar in a large font may pass: then it scrolls
    // sideways too.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    *fields = new QWidget;
    (*fields)->setObjectName(QStringLiteral("m_fields"));
    // The scroll area takes ownership of the widget, which was made without a parent. setWidget
    // also turns the widget's background filling on, so switching it off has to come after this
    // call.
    scroll->setWidget(*fields);
    (*fields)->setAutoFillBackground(false); // the panel's background shows through
    auto* fieldLayout = new QVBoxLayout(*fields);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the scroll area the height left over by items without stretch, such
    // as a button row.
    layout->addWidget(scroll, 1);
    return fieldLayout;
}

// The row owns the button. Text and skin are not set here: ApplySkin does the latter for the
// buttons passed to it.
CPictureButton* AddButton(QWidget* row, QHBoxLayout* layout, const char* name) {
    auto* button = new CPictureButton(row);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(76, 20);
    layout->addWidget(button);
    return button;
}

void ApplySkin(QWidget* panel, const char* backName, std::initializer_list<CPictureButton*> buttons) {
    RuntimeState* state = RuntimeState::GetInstance();
    const int32_t* margins = state->m_playbackSideMargins; // left, top, right, bottom
    // The side width covers the margins too, so left and right come off: 240 with margins of 8
    // each gives 224. A result of 0 or less leaves the panel's width as it was.
    const int width = state->m_playbackSideWidth - margins[0] - margins[2];
    if (width > 0)
        panel->setFixedWidth(width);
    for (CPictureButton* button : buttons)
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    // The selector matches by object name, so the border reaches the widget called backName and is
    // not repeated on each child. The panel's object name therefore has to equal backName for the
    // border to show on it.
    panel->setStyleSheet(QStringLiteral("QWidget#%1{%2}").arg(QLatin1String(backName), state->GetSideBorderStyle(1)));
}

} // namespace RecordSearchForm
