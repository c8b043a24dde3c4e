/*
 * Builds the whole widget tree of the system settings page in one pass and hands it out through
 * the form's public pointers. Small helpers do the repeated work: one makes a titled section and
 * returns its empty layout, one lines widgets up in a row, one ties a check box to other widgets.
 * Sections are appended to m_panelLayout in call order, so that order is the order on screen.
 * Apart from the picture and record format names and the "..." buttons no text is set here, and no
 * stored setting is read. The slots are bound last, once the objects they name exist.
 */
#include "CSystemManagePageForm.h"

#include "CEladticTitle.h"
#include "CPictureButton.h"
#include "FormWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// A folding section: its title above its content panel; the panel's layout is returned.
template <class Layout>
Layout* Section(QWidget* panel, QVBoxLayout* stack, const char* name, CEladticTitle** title, const char* titleName,
                QWidget** content, const char* contentName) {
    // Title and content panel are siblings inside one wrapper widget, so hiding the panel leaves
    // the title in place. Both are written through the pointers passed in, which lets the caller
    // use the content panel as a parent right after the call.
    auto* section = Named<QWidget>(panel, name);
    auto* column = new QVBoxLayout(section);
    // The style's default margins would otherwise indent the title and add to the margins of the
    // content's own layout.
    column->setContentsMargins(0, 0, 0, 0);
    *title = Named<CEladticTitle>(section, titleName);
    *content = Named<QWidget>(section, contentName);
    column->addWidget(*title);
    column->addWidget(*content);
    stack->addWidget(section);
    // Constructing the layout on the panel also installs it there, so the caller only adds to it
    // and must not set another one.
    return new Layout(*content);
}

// The row has no parent yet; the caller must add it to a layout, which then owns it. With stretch
// the spare width goes to the right end and the widgets stay left. The rows kept as form members
// are built without it, because anything appended to them later would otherwise land behind the
// stretch, at the far right.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch(1);
    return row;
}

// The widgets follow the box's ticked state on each click.
void Enables(QCheckBox* box, std::initializer_list<QWidget*> widgets) {
    // clicked comes from the operator, not from setChecked. Code that ticks a box from stored
    // settings must therefore enable or disable the widgets itself.
    for (QWidget* widget : widgets)
        QObject::connect(box, &QCheckBox::clicked, widget, &QWidget::setEnabled);
}

} // namespace

// Meant to run once per page: a second call would build another set of widgets and point the
// members at it, while the first set stayed alive under the page.
void CSystemManagePageForm::SetupUi(QWidget* page) {
    page->setObjectName(QStringLiteral("CSystemManagePage"));
    m_sysLayout = NamedLayout<QVBoxLayout>(page, "m_sysLayout");
    m_sysLayout->setContentsMargins(0, 0, 0, 0);
    m_sysLayout->setSpacing(0);
    // The panel becomes a child of the page but is not added to m_sysLayout here; the page has to
    // place it, or it stays outside the layout.
    m_widgetPanel = Named<QWidget>(page, "m_widgetPanel");
    m_panelLayout = NamedLayout<QVBoxLayout>(m_widgetPanel, "m_panelLayout");

    // Basic.
    auto* basic = Section<QVBoxLayout>(m_widgetPanel, m_panelLayout, "baseConf", &m_lbBaseConf, "m_lbBaseConf",
                                       &m_basicConfPanel, "m_basicConfPanel");
    m_lbLanguage = Named<QLabel>(m_basicConfPanel, "m_lbLanguage");
    m_cmblanguage = Named<QComboBox>(m_basicConfPanel, "m_cmblanguage");
    m_cmblanguage->setMinimumWidth(160);
    languageRow = Row({m_lbLanguage, m_cmblanguage}, false);
    basic->addLayout(languageRow);
    m_ckbAutoStart = Named<QCheckBox>(m_basicConfPanel, "m_ckbAutoStart");
    m_ckAutoLogin = Named<QCheckBox>(m_basicConfPanel, "m_ckAutoLogin");
    m_ckbRecordePlan = Named<QCheckBox>(m_basicConfPanel, "m_ckbRecordePlan");
    m_ckbRecoveryPreview = Named<QCheckBox>(m_basicConfPanel, "m_ckbRecoveryPreview");
    basic->addLayout(Row({m_ckbAutoStart, m_ckAutoLogin, m_ckbRecordePlan, m_ckbRecoveryPreview}));
    auto* servers = new QGridLayout;
    // The table holds the addresses of the form's pointers, not their values, so it can be written
    // before the widgets exist; the loop creates each widget and stores it through the address.
    // The order of the entries gives the grid row.
    const struct {
        QLabel** label;
        const char* labelName;
        QLineEdit** edit;
        const char* editName;
        QToolButton** button;
        const char* buttonName;
    } serverRows[] = {
        {&m_lbZOBTAddr, "m_lbZOBTAddr", &m_leZOBTAddr, "m_leZOBTAddr", &m_btnChange, "m_btnChange"},
        {&m_lbQMXP2PServerAddr, "m_lbQMXP2PServerAddr", &m_leQMXP2PServerAddr, "m_leQMXP2PServerAddr",
         &m_btnQMXAddrChange, "m_btnQMXAddrChange"},
        {&m_lbQMXP2PServerKey, "m_lbQMXP2PServerKey", &m_leQMXP2Pkey, "m_leQMXP2Pkey", &m_btnQMXKey, "m_btnQMXKey"},
    };
    int serverRow = 0;
    for (const auto& r : serverRows) {
        *r.label = Named<QLabel>(m_basicConfPanel, r.labelName);
        *r.edit = Named<QLineEdit>(m_basicConfPanel, r.editName);
        (*r.edit)->setMinimumWidth(220);
        *r.button = Named<QToolButton>(m_basicConfPanel, r.buttonName);
        servers->addWidget(*r.label, serverRow, 0);
        servers->addWidget(*r.edit, serverRow, 1);
        servers->addWidget(*r.button, serverRow, 2);
        ++serverRow;
    }
    // Columns 0 to 2 are in use; the empty column 3 takes the spare width so that the buttons stay
    // next to their edits.
    servers->setColumnStretch(3, 1);
    basic->addLayout(servers);

    // Alarm.
    auto* alarm = Section<QVBoxLayout>(m_widgetPanel, m_panelLayout, "alarmConf", &m_lbAlarmConf, "m_lbAlarmConf",
                                       &m_alarmConfPanel, "m_alarmConfPanel");
    m_ckbAlarmSound = Named<QCheckBox>(m_alarmConfPanel, "m_ckbAlarmSound");
    m_lbSoundPath = Named<QLabel>(m_alarmConfPanel, "m_lbSoundPath");
    m_leAlarmSoundPath = Named<QLineEdit>(m_alarmConfPanel, "m_leAlarmSoundPath");
    m_sound_preview = Named<CPictureButton>(m_alarmConfPanel, "m_sound_preview");
    alarm->addLayout(Row({m_ckbAlarmSound, m_lbSoundPath, m_leAlarmSoundPath, m_sound_preview}));
    m_ckbAlarmDialog = Named<QCheckBox>(m_alarmConfPanel, "m_ckbAlarmDialog");
    m_lbDlgWndCount = Named<QLabel>(m_alarmConfPanel, "m_lbDlgWndCount");
    m_spbDlgWndCount = Named<QSpinBox>(m_alarmConfPanel, "m_spbDlgWndCount");
    m_spbDlgWndCount->setRange(1, 4);
    // With a step of 3 in the range 1 to 4 the arrows jump between the two ends: 1 goes up to 4,
    // and 4 goes down to 1. A typed 2 or 3 is still accepted, and the next step from there is cut
    // to the nearer limit in its direction, as 2 + 3 = 5 becomes 4.
    m_spbDlgWndCount->setSingleStep(3);
    popCountRow = Row({m_ckbAlarmDialog, m_lbDlgWndCount, m_spbDlgWndCount}, false);
    alarm->addLayout(popCountRow);
    m_ckbAcceptAll = Named<QCheckBox>(m_alarmConfPanel, "m_ckbAcceptAll");
    m_ckEmap = Named<QCheckBox>(m_alarmConfPanel, "m_ckEmap");
    alarm->addLayout(Row({m_ckbAcceptAll, m_ckEmap}));
    // These start disabled to match the unticked boxes above them. The casts are needed because a
    // braced list in a range-for must have a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_lbSoundPath), static_cast<QWidget*>(m_leAlarmSoundPath),
                       static_cast<QWidget*>(m_lbDlgWndCount), static_cast<QWidget*>(m_spbDlgWndCount)})
        w->setEnabled(false);

    // Time check.
    auto* time = Section<QVBoxLayout>(m_widgetPanel, m_panelLayout, "timeCheckConf", &m_lbTimeCheckConf,
                                      "m_lbTimeCheckConf", &m_timeCheckConfPanel, "m_timeCheckConfPanel");
    m_ckbCheckTime = Named<QCheckBox>(m_timeCheckConfPanel, "m_ckbCheckTime");
    m_lbTime = Named<QLabel>(m_timeCheckConfPanel, "m_lbTime");
    m_teTime = Named<QTimeEdit>(m_timeCheckConfPanel, "m_teTime");
    // Without an AM/PM part in the format, hh counts from 00 to 23.
    m_teTime->setDisplayFormat(QStringLiteral("hh:mm"));
    timeRow = Row({m_ckbCheckTime, m_lbTime, m_teTime}, false);
    time->addLayout(timeRow);
    static const char* const dayNames[kDays] = {"m_btnMonday", "m_btnTuesday",  "m_btnWednesday", "m_btnThursday",
                                                "m_btnFriday", "m_btnSaturday", "m_btnSunday"};
    auto* dayRow = new QHBoxLayout;
    // The index is the weekday, 0 for Monday to 6 for Sunday, so dayNames must keep that order. A
    // tool button holds no on/off state unless it is made checkable, and that state is what marks
    // a day as chosen.
    for (int d = 0; d < kDays; ++d) {
        days[d] = Named<QToolButton>(m_timeCheckConfPanel, dayNames[d]);
        days[d]->setCheckable(true);
        days[d]->setEnabled(false);
        dayRow->addWidget(days[d]);
    }
    dayRow->addStretch(1);
    time->addLayout(dayRow);
    // The named members are second pointers to the same buttons, so a change to the order of
    // dayNames must be repeated here.
    m_btnMonday = days[0];
    m_btnTuesday = days[1];
    m_btnWednesday = days[2];
    m_btnThursday = days[3];
    m_btnFriday = days[4];
    m_btnSaturday = days[5];
    m_btnSunday = days[6];
    m_lbTime->setEnabled(false);
    m_teTime->setEnabled(false);

    // Record store: one grid row per setting.
    recordLayout = Section<QVBoxLayout>(m_widgetPanel, m_panelLayout, "recordConf", &m_lbRecordConf, "m_lbRecordConf",
                                        &m_recordConfPanel, "m_recordConfPanel");
    // Grid rows are fixed by number: 0 is the picture folder, 1 the picture name, 2 to 4 the other
    // folders, 5 to 9 the value rows. A new setting needs a free number, since Qt lets two widgets
    // share a cell and draws them over each other.
    auto* grid = new QGridLayout;
    recordLayout->addLayout(grid);
    QWidget* const p = m_recordConfPanel;
    // As with the server rows, the entries are addresses that the loop fills. The row is given
    // explicitly here because row 1 is left out for the picture name.
    const struct {
        QLabel** label;
        const char* labelName;
        QLineEdit** edit;
        const char* editName;
        CPictureButton** button;
        const char* buttonName;
        int row;
    } pathRows[] = {
        {&m_lbPicturePath, "m_lbPicturePath", &m_lePicturePath, "m_lePicturePath", &m_btnPicturePreview,
         "m_btnPicturePreview", 0},
        {&m_lbHandleRdPath, "m_lbHandleRdPath", &m_leHandleRdPath, "m_leHandleRdPath", &m_btnHandlePreview,
         "m_btnHandlePreview", 2},
        {&m_lbRemoteRdPath, "m_lbRemoteRdPath", &m_leRemoteRdPath, "m_leRemoteRdPath", &m_btnRomotePreview,
         "m_btnRomotePreview", 3},
        {&m_lbBackupRdPath, "m_lbBackupRdPath", &m_leBackupRdPath, "m_leBackupRdPath", &m_btnBackupRd, "m_btnBackupRd",
         4},
    };
    // The edits are disabled, so the operator cannot type a path; it changes through setText. Each
    // edit spans columns 1 and 2, which puts the button in column 3, clear of the value rows'
    // third widget.
    for (const auto& r : pathRows) {
        *r.label = Named<QLabel>(p, r.labelName);
        *r.edit = Named<QLineEdit>(p, r.editName);
        (*r.edit)->setEnabled(false);
        (*r.edit)->setMinimumWidth(260);
        *r.button = Named<CPictureButton>(p, r.buttonName);
        (*r.button)->setText(QStringLiteral("..."));
        grid->addWidget(*r.label, r.row, 0);
        grid->addWidget(*r.edit, r.row, 1, 1, 2);
        grid->addWidget(*r.button, r.row, 3);
    }
    m_lbPicName = Named<QLabel>(p, "m_lbPicName");
    m_edPicName = Named<QLineEdit>(p, "m_edPicName");
    grid->addWidget(m_lbPicName, 1, 0);
    grid->addWidget(m_edPicName, 1, 1, 1, 2);

    m_lbPicType = Named<QLabel>(p, "m_lbPicType");
    m_radioJPEG = Named<QRadioButton>(p, "m_radioJPEG");
    m_radioJPEG->setText(QStringLiteral("JPEG"));
    m_radioBMP = Named<QRadioButton>(p, "m_radioBMP");
    m_radioBMP->setText(QStringLiteral("BMP"));
    m_lbRecordType = Named<QLabel>(p, "m_lbRecordType");
    m_radioavi = Named<QRadioButton>(p, "m_radioavi");
    m_radioavi->setText(QStringLiteral("AVI"));
    m_radioh264 = Named<QRadioButton>(p, "m_radioh264");
    m_radioh264->setText(QStringLiteral("h264"));
    m_lbMinLimitSpace = Named<QLabel>(p, "m_lbMinLimitSpace");
    m_spbMiniLimitSpace = Named<QSpinBox>(p, "m_spbMiniLimitSpace");
    // Megabytes, as the settings keep them and the disk watches compare them; the drive bounds it.
    m_spbMiniLimitSpace->setRange(1, INT_MAX);
    m_lbTotalSpace = Named<QLabel>(p, "m_lbTotalSpace");
    m_lbHandlePackInterval = Named<QLabel>(p, "m_lbHandlePackInterval");
    m_spbHandPackInterval = Named<QSpinBox>(p, "m_spbHandPackInterval");
    // Only the lower limit is set, so Qt's default maximum of 99 stays in force and a larger value
    // is cut to it.
    m_spbHandPackInterval->setMinimum(5);
    m_ckbCover = Named<QCheckBox>(p, "m_ckbCover");
    m_lbTimePackInterval = Named<QLabel>(p, "m_lbTimePackInterval");
    m_spTimePackInterval = Named<QSpinBox>(p, "m_spTimePackInterval");
    m_spTimePackInterval->setRange(5, 60);
    // From 15 the arrows go to 30, 45 and 60. One step down from 15 would give 0 and is cut to 5,
    // after which the steps up run 20, 35, 50 and 60.
    m_spTimePackInterval->setSingleStep(15);
    m_spTimePackInterval->setValue(15);
    m_ckTimeCover = Named<QCheckBox>(p, "m_ckTimeCover");
    // Unlike the two tables above, this one copies the pointers themselves, so it must stay below
    // the creation of its widgets; higher up it would hold null pointers. Each entry needs exactly
    // three widgets, as the loop adds all three.
    const struct {
        QWidget* widgets[3];
        int row;
    } valueRows[] = {
        {{m_lbPicType, m_radioJPEG, m_radioBMP}, 5},
        {{m_lbRecordType, m_radioavi, m_radioh264}, 6},
        {{m_lbMinLimitSpace, m_spbMiniLimitSpace, m_lbTotalSpace}, 7},
        {{m_lbHandlePackInterval, m_spbHandPackInterval, m_ckbCover}, 8},
        {{m_lbTimePackInterval, m_spTimePackInterval, m_ckTimeCover}, 9},
    };
    for (const auto& r : valueRows)
        for (int c = 0; c < 3; ++c)
            grid->addWidget(r.widgets[c], r.row, c);
    grid->setColumnStretch(4, 1);

    // Other.
    auto* other = Section<QVBoxLayout>(m_widgetPanel, m_panelLayout, "otherConf", &m_lbOtherConf, "m_lbOtherConf",
                                       &m_otherConfPanel, "m_otherConfPanel");
    m_grbLogConf = Named<QGroupBox>(m_otherConfPanel, "m_grbLogConf");
    m_lbAlarmLogSV = Named<QLabel>(m_grbLogConf, "m_lbAlarmLogSV");
    m_spbAlarmLogSV = Named<QSpinBox>(m_grbLogConf, "m_spbAlarmLogSV");
    m_lbSysLogSV = Named<QLabel>(m_grbLogConf, "m_lbSysLogSV");
    m_spbSysLogSV = Named<QSpinBox>(m_grbLogConf, "m_spbSysLogSV");
    // The upper limit has to be raised for values above 99, Qt's default maximum. Both fields
    // start at 10, since the range lifts the initial 0.
    for (QSpinBox* spin : {m_spbAlarmLogSV, m_spbSysLogSV})
        spin->setRange(10, 365);
    logRow = Row({m_lbAlarmLogSV, m_spbAlarmLogSV, m_lbSysLogSV, m_spbSysLogSV}, false);
    // The constructor installs the layout on the group box, so the cast in the next statement is
    // sure of its type.
    new QVBoxLayout(m_grbLogConf);
    static_cast<QVBoxLayout*>(m_grbLogConf->layout())->addLayout(logRow);
    other->addWidget(m_grbLogConf);
    m_grbUserConf = Named<QGroupBox>(m_otherConfPanel, "m_grbUserConf");
    m_lbExport = Named<QLabel>(m_grbUserConf, "m_lbExport");
    lineEdit_30 = Named<QLineEdit>(m_grbUserConf, "lineEdit_30");
    toolButton_18 = Named<CPictureButton>(m_grbUserConf, "toolButton_18");
    m_lbImport = Named<QLabel>(m_grbUserConf, "m_lbImport");
    lineEdit_31 = Named<QLineEdit>(m_grbUserConf, "lineEdit_31");
    toolButton_20 = Named<CPictureButton>(m_grbUserConf, "toolButton_20");
    auto* users = new QGridLayout(m_grbUserConf);
    users->addWidget(m_lbExport, 0, 0);
    users->addWidget(lineEdit_30, 0, 1);
    users->addWidget(toolButton_18, 0, 2);
    users->addWidget(m_lbImport, 1, 0);
    users->addWidget(lineEdit_31, 1, 1);
    users->addWidget(toolButton_20, 1, 2);
    other->addWidget(m_grbUserConf);
    // Takes the spare height, so the sections stay together at the top when some are folded. A
    // section added after this would sit below the gap.
    m_panelLayout->addStretch(1);

    // The bar.
    maintenance = Named<QWidget>(page, "maintenance");
    m_lbSysMaintenance = Named<QLabel>(maintenance, "m_lbSysMaintenance");
    m_btnOK = Named<QToolButton>(maintenance, "m_btnOK");
    m_btnRestart = Named<QToolButton>(maintenance, "m_btnRestart");
    auto* bar = new QHBoxLayout(maintenance);
    bar->addWidget(m_lbSysMaintenance);
    bar->addStretch(1);
    bar->addWidget(m_btnOK);
    bar->addWidget(m_btnRestart);
    // The bar is the only item in m_sysLayout at this point, so whatever belongs above it must be
    // inserted at index 0 rather than appended.
    m_sysLayout->addWidget(maintenance);

    Enables(m_ckbAlarmSound, {m_lbSoundPath, m_leAlarmSoundPath, m_sound_preview});
    Enables(m_ckbAlarmDialog, {m_lbDlgWndCount, m_spbDlgWndCount});
    // Only the label is tied to the box here; the time field and the day buttons were disabled
    // above and must be enabled by other code.
    Enables(m_ckbCheckTime, {m_lbTime});
    // Finds the page's children by object name, so it must follow their creation. Renaming an
    // object without its slot breaks the connection, with no more than a runtime warning. Slots
    // named slot_... do not fit the pattern and need their own connect.
    QMetaObject::connectSlotsByName(page);
}
