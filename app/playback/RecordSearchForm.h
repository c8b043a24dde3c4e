#pragma once

#include <QDateTime>

#include <initializer_list>

class CPictureButton;
class QBoxLayout;
class QButtonGroup;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QObject;
class QRadioButton;
class QTimeEdit;
class QVBoxLayout;
class QWidget;

// The parts the two record search panels share: the day and time group, the record or picture
// group with the search type, the panel buttons, the day's first settings and the side skin.
namespace RecordSearchForm {

// The least height of a panel's device tree: some six rows.
constexpr int kTreeMinimumHeight = 120;

// The fields both panels keep under the same names: the day group with its start and end time, the
// record or picture group with the search type, the search and result buttons and the period of the
// last search. A panel derives from it beside QWidget.
class Fields {
protected:
    // Makes the day group (named timeName: the calendar over two columns in row 0, the start time in
    // row 1, the end time in endRow) and the type group under back and appends both to layout; the
    // day group.
    QGroupBox* AddGroups(QWidget* back, QBoxLayout* layout, const char* timeName, int endRow);
    // Today selected and in bold, the calendar's style and locale, 00:00:00 to 23:59:59; the groups' and
    // buttons' texts, and the record and
    // picture buttons in one group (ids 0 and 1, record checked) owned by owner.
    void SetUpFields(QObject* owner);
    // m_begin and m_end from the chosen day and the two time edits.
    void TakeSearchPeriod();

    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QTimeEdit* m_timeBeg = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QGroupBox* groupBox = nullptr;
    QRadioButton* m_radioRecord = nullptr;
    QRadioButton* m_radioPicture = nullptr;
    QLabel* m_lbtype = nullptr;
    QComboBox* m_cmbsearchtype = nullptr;
    CPictureButton* m_btnSearch = nullptr;
    CPictureButton* m_btnSearchResult = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QDateTime m_begin;
    QDateTime m_end;
    int m_nPicture = 0;
};

// A scroll area appended to layout under back, holding a widget for a panel's fields (*fields) whose
// layout is returned: on a short screen the fields scroll, at their own sizes, and what follows the
// area (the panel's buttons) stays in view.
QVBoxLayout* AddScrolledFields(QWidget* back, QBoxLayout* layout, QWidget** fields);

// A fixed 76 x 20 picture button appended to a button row.
CPictureButton* AddButton(QWidget* row, QHBoxLayout* layout, const char* name);

// The side width of the playback page, the buttons' skin and the frame's side border.
void ApplySkin(QWidget* panel, const char* backName, std::initializer_list<CPictureButton*> buttons);

} // namespace RecordSearchForm
