#pragma once

#include <initializer_list>

class CPictureButton;
class QCalendarWidget;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QWidget;

// The parts the two record search panels share: the day and time group, the record or picture
// group with the search type, the panel buttons, the day's first settings and the side skin.
namespace RecordSearchForm {

struct TimeGroup {
    QGroupBox* box = nullptr;
    QCalendarWidget* calendar = nullptr;
    QLabel* startLabel = nullptr;
    QTimeEdit* begin = nullptr;
    QLabel* endLabel = nullptr;
    QTimeEdit* end = nullptr;
};
// The calendar over two columns in row 0, the start time in row 1 and the end time in endRow.
TimeGroup MakeTimeGroup(QWidget* parent, const char* name, int endRow);

struct TypeGroup {
    QGroupBox* box = nullptr;
    QRadioButton* record = nullptr;
    QRadioButton* picture = nullptr;
    QLabel* label = nullptr;
    QComboBox* combo = nullptr;
};
TypeGroup MakeTypeGroup(QWidget* parent);

// A fixed 76 x 20 picture button appended to a button row.
CPictureButton* AddButton(QWidget* row, QHBoxLayout* layout, const char* name);

// Today selected and shaded, the calendar's style and locale, 00:00:00 to 23:59:59.
void SetUpDay(QCalendarWidget* calendar, QTimeEdit* begin, QTimeEdit* end);

// The side width of the playback page, the buttons' skin and the frame's side border.
void ApplySkin(QWidget* panel, const char* backName, std::initializer_list<CPictureButton*> buttons);

} // namespace RecordSearchForm
