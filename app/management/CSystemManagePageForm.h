/*
 * Gives the page one plain object through which it reaches its widgets by name. The pointers are
 * null until SetupUi has run, and from then on they refer to objects that Qt's parent-child tree
 * owns. The form itself deletes nothing, so its pointers are valid only as long as the page's
 * widgets are.
 */
#pragma once

// Forward declarations are enough for pointer members; code that uses a widget has to include its
// header.
class CEladticTitle;
class CPictureButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the system settings page: five folding sections (basic, alarm, time check,
// record store, other) on the panel m_widgetPanel, and the bar "maintenance" with OK and Restart.
// SetupUi makes them children of the page, ties the check boxes to what they enable and binds the
// page's on_<object>_<signal> slots by name.
class CSystemManagePageForm {
public:
    // Sizes both the days array and the name table in SetupUi.
    static constexpr int kDays = 7; // Monday first

    // page must not be null and should already be of its final class, as in that class's own
    // constructor: the slots are looked up in the page's meta-object at the time of the call.
    void SetupUi(QWidget* page);

    QVBoxLayout* m_sysLayout = nullptr;
    QWidget* m_widgetPanel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    // These four rows have no stretch at the end, so the owner can append widgets directly behind
    // the existing ones.
    QHBoxLayout* languageRow = nullptr;
    QHBoxLayout* timeRow = nullptr;
    QHBoxLayout* popCountRow = nullptr;
    QHBoxLayout* logRow = nullptr;
    // Already holds the grid with the settings; anything appended comes below it.
    QVBoxLayout* recordLayout = nullptr;

    // Sections: title and content panel.
    CEladticTitle* m_lbBaseConf = nullptr;
    QWidget* m_basicConfPanel = nullptr;
    CEladticTitle* m_lbAlarmConf = nullptr;
    QWidget* m_alarmConfPanel = nullptr;
    CEladticTitle* m_lbTimeCheckConf = nullptr;
    QWidget* m_timeCheckConfPanel = nullptr;
    CEladticTitle* m_lbRecordConf = nullptr;
    QWidget* m_recordConfPanel = nullptr;
    CEladticTitle* m_lbOtherConf = nullptr;
    QWidget* m_otherConfPanel = nullptr;

    // Basic.
    QLabel* m_lbLanguage = nullptr;
    // Empty after SetupUi but already bound to the page's slot: adding the first item moves the
    // index from -1 to 0 and calls the slot unless signals are blocked.
    QComboBox* m_cmblanguage = nullptr;
    QCheckBox* m_ckbAutoStart = nullptr;
    QCheckBox* m_ckAutoLogin = nullptr;
    QCheckBox* m_ckbRecordePlan = nullptr;
    QCheckBox* m_ckbRecoveryPreview = nullptr;
    QLabel* m_lbZOBTAddr = nullptr;
    QLineEdit* m_leZOBTAddr = nullptr;
    // The page has no on_m_btnChange_clicked slot, so binding by name leaves this button
    // unconnected; the same holds for the two buttons below.
    QToolButton* m_btnChange = nullptr;
    QLabel* m_lbQMXP2PServerAddr = nullptr;
    QLineEdit* m_leQMXP2PServerAddr = nullptr;
    QToolButton* m_btnQMXAddrChange = nullptr;
    QLabel* m_lbQMXP2PServerKey = nullptr;
    QLineEdit* m_leQMXP2Pkey = nullptr;
    QToolButton* m_btnQMXKey = nullptr;

    // Alarm.
    QCheckBox* m_ckbAlarmSound = nullptr;
    QLabel* m_lbSoundPath = nullptr;
    QLineEdit* m_leAlarmSoundPath = nullptr;
    CPictureButton* m_sound_preview = nullptr;
    QCheckBox* m_ckbAlarmDialog = nullptr;
    QLabel* m_lbDlgWndCount = nullptr;
    QSpinBox* m_spbDlgWndCount = nullptr;
    QCheckBox* m_ckbAcceptAll = nullptr;
    QCheckBox* m_ckEmap = nullptr;

    // Time check.
    QCheckBox* m_ckbCheckTime = nullptr;
    QLabel* m_lbTime = nullptr;
    QTimeEdit* m_teTime = nullptr;
    QToolButton* m_btnMonday = nullptr;
    QToolButton* m_btnTuesday = nullptr;
    QToolButton* m_btnWednesday = nullptr;
    QToolButton* m_btnThursday = nullptr;
    QToolButton* m_btnFriday = nullptr;
    QToolButton* m_btnSaturday = nullptr;
    QToolButton* m_btnSunday = nullptr;
    // The same seven buttons as above, for loops over the week; days[3] is m_btnThursday.
    QToolButton* days[kDays] = {};

    // Record store.
    QLabel* m_lbPicturePath = nullptr;
    QLineEdit* m_lePicturePath = nullptr;
    CPictureButton* m_btnPicturePreview = nullptr;
    QLabel* m_lbPicName = nullptr;
    QLineEdit* m_edPicName = nullptr;
    QLabel* m_lbHandleRdPath = nullptr;
    // Its textChanged slot also runs when code calls setText, even though the edit is disabled.
    QLineEdit* m_leHandleRdPath = nullptr;
    CPictureButton* m_btnHandlePreview = nullptr;
    QLabel* m_lbRemoteRdPath = nullptr;
    QLineEdit* m_leRemoteRdPath = nullptr;
    CPictureButton* m_btnRomotePreview = nullptr;
    QLabel* m_lbBackupRdPath = nullptr;
    QLineEdit* m_leBackupRdPath = nullptr;
    CPictureButton* m_btnBackupRd = nullptr;
    QLabel* m_lbPicType = nullptr;
    QRadioButton* m_radioJPEG = nullptr;
    QRadioButton* m_radioBMP = nullptr;
    QLabel* m_lbRecordType = nullptr;
    QRadioButton* m_radioavi = nullptr;
    QRadioButton* m_radioh264 = nullptr;
    QLabel* m_lbMinLimitSpace = nullptr;
    QSpinBox* m_spbMiniLimitSpace = nullptr;
    QLabel* m_lbTotalSpace = nullptr;
    QLabel* m_lbHandlePackInterval = nullptr;
    // Accepts 5 to 99.
    QSpinBox* m_spbHandPackInterval = nullptr;
    QCheckBox* m_ckbCover = nullptr;
    QLabel* m_lbTimePackInterval = nullptr;
    // Accepts 5 to 60 and starts at 15.
    QSpinBox* m_spTimePackInterval = nullptr;
    QCheckBox* m_ckTimeCover = nullptr;

    // Other.
    QGroupBox* m_grbLogConf = nullptr;
    QLabel* m_lbAlarmLogSV = nullptr;
    // Accepts 10 to 365, like m_spbSysLogSV.
    QSpinBox* m_spbAlarmLogSV = nullptr;
    QLabel* m_lbSysLogSV = nullptr;
    QSpinBox* m_spbSysLogSV = nullptr;
    QGroupBox* m_grbUserConf = nullptr;
    QLabel* m_lbExport = nullptr;
    QLineEdit* lineEdit_30 = nullptr;
    CPictureButton* toolButton_18 = nullptr;
    QLabel* m_lbImport = nullptr;
    QLineEdit* lineEdit_31 = nullptr;
    CPictureButton* toolButton_20 = nullptr;

    // The bar below the sections.
    QWidget* maintenance = nullptr;
    QLabel* m_lbSysMaintenance = nullptr;
    QToolButton* m_btnOK = nullptr;
    QToolButton* m_btnRestart = nullptr;
};
