#include "RecordSearchForm.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "RuntimeState.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace RecordSearchForm {

TimeGroup MakeTimeGroup(QWidget* parent, const char* name, int endRow) {
    TimeGroup g;
    g.box = new QGroupBox(parent);
    g.box->setObjectName(QLatin1String(name));
    g.box->setMaximumHeight(220);
    auto* grid = new QGridLayout(g.box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    g.calendar = new QCalendarWidget(g.box);
    g.calendar->setObjectName(QStringLiteral("m_calendar"));
    g.calendar->setGridVisible(true);
    g.calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    g.calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    g.calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    g.calendar->setNavigationBarVisible(true);
    g.calendar->setDateEditEnabled(true);
    g.calendar->setMinimumHeight(100); // the page must fit a small screen; the group holds at most 220
    grid->addWidget(g.calendar, 0, 0, 1, 2);
    auto makeRow = [&g, grid](const char* labelName, const char* editName, int row, QLabel** label, QTimeEdit** edit) {
        *label = new QLabel(g.box);
        (*label)->setObjectName(QLatin1String(labelName));
        (*label)->setMaximumWidth(80);
        *edit = new QTimeEdit(g.box);
        (*edit)->setObjectName(QLatin1String(editName));
        (*edit)->setMinimumWidth(70);
        (*edit)->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        (*edit)->setContextMenuPolicy(Qt::NoContextMenu);
        grid->addWidget(*label, row, 0);
        grid->addWidget(*edit, row, 1);
    };
    makeRow("m_lbStartTime", "m_timeBeg", 1, &g.startLabel, &g.begin);
    makeRow("m_lbEndTime", "m_timeEnd", endRow, &g.endLabel, &g.end);
    return g;
}

TypeGroup MakeTypeGroup(QWidget* parent) {
    TypeGroup g;
    g.box = new QGroupBox(parent);
    g.box->setObjectName(QStringLiteral("groupBox"));
    auto* typeLayout = new QVBoxLayout(g.box);
    typeLayout->setContentsMargins(4, 2, 4, 2);
    typeLayout->setSpacing(2);
    auto* m_group3 = new QWidget(g.box);
    m_group3->setObjectName(QStringLiteral("m_group3"));
    auto* radios = new QHBoxLayout(m_group3);
    radios->setContentsMargins(0, 0, 0, 0);
    g.record = new QRadioButton(m_group3);
    g.record->setObjectName(QStringLiteral("m_radioRecord"));
    g.picture = new QRadioButton(m_group3);
    g.picture->setObjectName(QStringLiteral("m_radioPicture"));
    radios->addWidget(g.record);
    radios->addWidget(g.picture);
    typeLayout->addWidget(m_group3);
    auto* typeRow = new QHBoxLayout;
    g.label = new QLabel(g.box);
    g.label->setObjectName(QStringLiteral("m_lbtype"));
    g.label->setMaximumWidth(80);
    g.combo = new QComboBox(g.box);
    g.combo->setObjectName(QStringLiteral("m_cmbsearchtype"));
    g.combo->setMinimumWidth(70);
    typeRow->addWidget(g.label);
    typeRow->addWidget(g.combo);
    typeLayout->addLayout(typeRow);
    return g;
}

CPictureButton* AddButton(QWidget* row, QHBoxLayout* layout, const char* name) {
    auto* button = new CPictureButton(row);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(76, 20);
    layout->addWidget(button);
    return button;
}

void SetUpDay(QCalendarWidget* calendar, QTimeEdit* begin, QTimeEdit* end) {
    calendar->setSelectedDate(QDate::currentDate());
    QTextCharFormat gray;
    gray.setBackground(QBrush(Qt::gray, Qt::SolidPattern));
    calendar->setDateTextFormat(QDate::currentDate(), gray);
    calendar->setHeaderTextFormat(gray);
    calendar->setStyleSheet(RuntimeState::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround"),
                                                                       QStringLiteral("OEMStyle.conf")));
    calendar->setLocale(CInitLanguage::GetInstance()->GetLocale());
    begin->setTime(QTime(0, 0, 0));
    end->setTime(QTime(23, 59, 59));
}

void ApplySkin(QWidget* panel, const char* backName, std::initializer_list<CPictureButton*> buttons) {
    RuntimeState* state = RuntimeState::GetInstance();
    const int32_t* margins = state->m_playbackSideMargins; // left, top, right, bottom
    const int width = state->m_playbackSideWidth - margins[0] - margins[2];
    if (width > 0)
        panel->setFixedWidth(width);
    for (CPictureButton* button : buttons)
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    panel->setStyleSheet(QStringLiteral("QWidget#%1{%2}").arg(QLatin1String(backName), state->GetSideBorderStyle(1)));
}

} // namespace RecordSearchForm
