#pragma once

#include <QModelIndex>
#include <QWidget>

#include <cstdint>

class AlarmLinkItem;
class AlarmSourceLink;
struct AlarmLinkPolicy;
class CMyListItem;
class CPictureButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTreeView;
struct Tree_Item_Node;

// The alarm-linkage editor beside the alarm-source list: the linkage of the chosen source one alarm
// type at a time (prompt flags, record linkage for the backup program, and the table of linkage
// policies added from the device tree). Every edit goes into the page's private clone of the
// source; Save copies the clone into the list's record and asks the list to write, Cancel copies
// the list's record back into the clone.
class CAlarmLinkagePage : public QWidget {
    Q_OBJECT
public:
    explicit CAlarmLinkagePage(QWidget* parent = nullptr);
    ~CAlarmLinkagePage() override;

    // The hidden data of the policy table's cells: device id (column 0), channel (column 1) and the
    // linked decoder's id (column 5).
    static constexpr int kRowDataRole = 5;
    enum Column { ColDevice, ColChannel, ColWindow, ColStayTime, ColPreset, ColDecoder, ColDelete, ColumnCount };

signals:
    // Asks the source list to copy its working copy into the live one and write alarmlink.xml;
    // the answer is true when the file was written (false when nothing is connected).
    bool sig_saveAlarmSource();
    // 4 restarts the backup program; reaches the main window's slot_SendBackUpProgress.
    void sig_sendBackProgressInfo(int command);
    // Asks the source list to drop the source of that key, added and never saved.
    void sig_dropNewSource(int deviceId, int channel, int channelType);

public slots:
    void slot_ShowCurrentAlarmLinkInfo(int flag, CMyListItem* entry);
    void slot_ShowAlarmPage(bool show);
    void slot_AlarmTypeChanged(int index);
    void slot_selectAlarmTypeChanged(int index);
    void slot_stateChanged();
    void slot_btnSave();
    void slot_btnCancel();
    // The page is left, or another source is chosen, while the source shown was added and never
    // saved: asks whether to save it. OK saves it (a refused save says why and keeps it in the
    // list); Cancel drops it from the list and the live document, which then match alarmlink.xml.
    void slot_offerToSaveNewSource();

    // The policy table.
    void slot_ClickDeviceTree(const QModelIndex& index);
    void slot_DbClickDeviceTree(const QModelIndex& index);
    void slot_btnAdd();
    void slot_CellClicked(int row, int column);
    void slot_DelbtnClicked();
    void slot_wndnoChanged(int index);
    void slot_presetChanged(int index);
    void slot_stayTimeChanged(const QString& text);
    void slot_decoderChanged(int index);
    void slot_decoderActived(int index);
    void slot_decoderChannelChanged(int index);
    void slot_updateDecoder();

private:
    // The form.
    void BuildForm();
    QWidget* BuildParameterFrame();
    void SetTexts();
    void ApplyStyles();
    void ApplyPaneOrder();
    void SetUpPolicyTable();
    void FillLists();
    void Connect();

    void ClearPolicyRows();
    void ShowCurrentAlarmType();
    void SelectTimeAfter(int seconds);
    int ReadTimeAfter() const;
    int ReadTimeBefore() const;
    // Fills the table with the rows of the policies whose device exists.
    void FillPolicyRows(const AlarmLinkItem& item);
    void AddPolicyRow(const AlarmLinkPolicy& policy, const QString& deviceName);
    // Gives each row's Delete the text colour of its row, selected or not.
    void ShowDeleteButtonsSelected();
    bool CheckStayTime();
    // The stay-time field takes whole seconds of the allowed range only.
    void BoundStayTimeField();
    // The policy of the selected row, copied; false without a selected existing row.
    bool SelectedPolicy(AlarmLinkPolicy* policy) const;
    // Writes a changed policy of the selected row back into the item and one cell of its row.
    void UpdateSelected(const AlarmLinkPolicy& policy, int column, const QString& text);
    QString DecoderLinkText(const AlarmLinkPolicy& policy) const;
    // The item of the alarm type chosen in the type list, made when missing; null without a type.
    AlarmLinkItem* CurrentItemOrNew();

    // Form.
    QHBoxLayout* m_paneLayout;
    QWidget* m_widgetAlarmType;
    QLabel* m_lbAlarmType;
    QComboBox* m_cmbAlarmType;
    QWidget* m_widgetLeft;
    QTableWidget* m_tableAlarm;
    QFrame* m_frame;
    QWidget* m_linkChannel;
    QLabel* m_lbLinkChannle;
    QGroupBox* m_linkbase;
    QLabel* m_lbLinkParam;
    QLabel* m_lbWndNo;
    QComboBox* m_cmbWndNo;
    QLabel* m_lbPreset;
    QComboBox* m_spPreset;
    QLabel* m_lbStayTime;
    QLineEdit* m_editStayTime;
    QGroupBox* m_linkWall;
    QGridLayout* m_gridWall;
    QLabel* m_lbLinkWall;
    QLabel* m_lbDecorde;
    QComboBox* m_cmbDecoder;
    QLabel* m_lbDecChannel;
    QComboBox* m_cmbDecoderChannel;
    QGroupBox* m_groupBoxLinkSave;
    QGridLayout* m_gridStore;
    QLabel* m_lbLinkStore;
    QCheckBox* m_ckLinkSave;
    QLabel* m_lbtimeBeforeAlarm;
    QComboBox* m_cmbTimeBefore;
    QLabel* m_lbTimeAfterAlarm;
    QComboBox* m_cmbTimeAfter;
    QGroupBox* m_groupBoxAlarmReport;
    QGridLayout* m_gridNotice;
    QLabel* m_lbAlarmReport;
    CPictureButton* m_btnEmap;
    CPictureButton* m_btnAlarmCap;
    CPictureButton* m_btnSound;
    QWidget* m_widgetRight;
    QTreeView* m_treeDevice;
    QWidget* m_widgetLink;
    CPictureButton* m_btnSave;
    CPictureButton* m_btnCancel;

    // State.
    AlarmSourceLink* m_listSource = nullptr;
    AlarmSourceLink* m_workSource = nullptr;
    AlarmLinkItem* m_curItem = nullptr;
    Tree_Item_Node* m_treeNode = nullptr;
    int m_curRow = -1;
    int m_sourceShown = 0;
    bool m_newUnsaved = false; // the source shown was just added and not saved since
    int m_newDevice = 0;       // the key of the source shown
    int16_t m_newChannel = 0;
    int16_t m_newChannelType = 0;
};
