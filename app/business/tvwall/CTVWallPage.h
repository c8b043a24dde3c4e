#pragma once

#include "DecoderTourConfig.h"
#include "EDITMODE.h"

#include <QList>
#include <QModelIndex>
#include <QSet>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CMyTreeForChTour;
class CPictureButton;
class CTVWall;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class RequestBytes;
class QTreeWidgetItem;
struct Tree_Item_Node;

// The TV-wall page of the business page. In the layout mode the operator edits the wall (monitor
// windows and their decoders) and saves it to TVWall.xml; in the tour mode a press on a screen cell
// focuses that decoder output, whose digital-channel tour the page reads, edits and writes through
// the configuration handle. The page also passes a window's switch between 1 and 4 screens on to its
// decoder.
//
// The tour block is lent by address to the configuration module, which fills or reads it on its own
// thread before it answers; while any such request is unanswered the right stack stays disabled
// and the page leaves the block alone.
class CTVWallPage : public QWidget {
    Q_OBJECT
public:
    explicit CTVWallPage(QWidget* parent = nullptr);

    CTVWall* wall() const { return m_TVWall; }
    const DecoderTourConfig& tourBuffer() const { return m_tourBuffer; }
    uint32_t focusDecoder() const { return m_focusDecoder; }
    int focusChannel() const { return m_focusChannel; }
    int selectedEntry() const { return m_selectedEntry; }
    // Requests that lent the tour block and are not answered yet.
    int lentRequests() const { return m_lentRequests; }

    // The protocol code an entry stores for a position of the protocol list.
    static int ProtocolCodeOfPosition(int position);
    // The list position shown for a stored protocol code.
    static int PositionOfProtocolCode(int code);

signals:
    void updateDecorderSetting();

public slots:
    void changeEditMode(EDITMODE mode);
    void changeFocusedChannel(int decoderId, int cell);
    void screenNumChanged(ulong decoderId, int screenCount);
    void updateDigiChTour(bool ok);
    void deviceLogined(long deviceId);
    // Any login of the focused decoder reads its tour again; a failed one is told on the page.
    void deviceOnline(long deviceId);
    void deviceLoginFailed(long deviceId);
    // The focused decoder was lost: told on the page at once, its form greyed until it is back.
    void deviceOffline(long deviceId);
    void digiChTourCfgSeted(bool ok);
    void refreshDecodeScreenDiv(ulong deviceId);
    void onDropEvent(Tree_Item_Node* node);
    void onRomoteChannelModeUI(QModelIndex index);
    void OnTreeItemClicked(QTreeWidgetItem* item, int column);
    void onLinkModeChanged(int mode);
    void onRomoteDeviceSelected(int index);
    void on_m_saveBtn_clicked();
    void on_m_applyBtn_clicked();
    void on_m_determineBtn_clicked();
    void on_m_remoteCancelBtn_clicked();
    void on_m_cancelBtn_clicked();
    void on_m_tourCancelBtn_clicked();
    void updateDecordercfg();
    // A deleted device leaves the wall, so that no save writes it back into TVWall.xml.
    void slot_DelDevice(long deviceId, long groupId);
    // A deleted group took its devices with it: the wall forgets those that were decoders.
    void slot_DelGroupOrg(long groupId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Form (CTVWallPageForm.cpp).
    void setupUi();
    QWidget* buildTourForm();
    QWidget* buildRemoteForm();
    void applySkins();
    void fillLists();
    void connectSignals();

    // Tour editing (CTVWallPageTour.cpp).
    DecoderChannelTour* focusedRecord();
    void resetTourForm();
    void showTourHeader(const DecoderChannelTour& record);
    void showOutputTexts();
    void addTourItem(int entry, const DecoderTourEntry& e);
    // The row's check and text as the entry holds them.
    void showTourItem(QTreeWidgetItem* item, const DecoderTourEntry& e);
    void clearRemoteForm();
    void saveRemoteForm(DecoderTourEntry* entry);
    // Asks for the tour of one output of the focused decoder; its answer comes into the block.
    void requestTour(int channel);
    void lendEnded();
    void setStackBusy(bool busy);
    void showDecoderOffline(const char* key);
    QString wallPath() const;
    // Tells the operator, once, that the division of any of these decoders could not be read.
    void reportUnreadDivisions(const QList<uint32_t>& decoders);

    DecoderTourConfig m_tourBuffer;
    uint32_t m_focusDecoder = 0;
    int m_focusChannel = 0;
    int m_selectedEntry = -1;
    int m_lentRequests = 0;
    std::vector<std::shared_ptr<RequestBytes>> m_lentBytes; // of the tour requests under way
    bool m_tourReadFailed = false;    // a read answered since the last shown one failed
    bool m_decoderLost = false;       // the focused decoder was lost and has not logged in since
    int m_shownProtocolPosition = -1; // the protocol list's position when the remote form opened
    QSet<uint32_t> m_unreadDivisions; // decoders whose last division read failed, not yet told

    CTVWall* m_TVWall = nullptr;
    QWidget* m_bottomBar = nullptr;
    CPictureButton* m_saveBtn = nullptr;
    CPictureButton* m_cancelBtn = nullptr;
    QStackedWidget* m_rightStack = nullptr;
    QLabel* m_lbtagetChannel = nullptr;
    QLabel* m_lbDecoderOffline = nullptr; // shown while the focused decoder cannot be reached
    CPictureButton* m_checkable = nullptr;
    QComboBox* m_cbDecodePolicy = nullptr;
    QComboBox* m_cbAVDecode = nullptr;
    QComboBox* m_cbLinkMode = nullptr;
    QLabel* m_lbCfgNum = nullptr;
    QLineEdit* m_leCfgNum = nullptr;
    QLabel* m_lbStayTime = nullptr;
    QSpinBox* m_spStayTime = nullptr;
    CMyTreeForChTour* m_treeChannelList = nullptr;
    CPictureButton* m_applyBtn = nullptr;
    CPictureButton* m_tourCancelBtn = nullptr;
    QLineEdit* m_leCfgName = nullptr;
    QComboBox* m_cbDevType = nullptr;
    QComboBox* m_cbRmDev = nullptr;
    QLineEdit* m_leIP = nullptr;
    QLineEdit* m_lePort = nullptr;
    QComboBox* m_cbRmChannel = nullptr;
    QComboBox* m_cbStreamType = nullptr;
    QComboBox* m_cbProtocol = nullptr;
    QLineEdit* m_lePreset = nullptr;
    CPictureButton* m_presetEnable = nullptr;
    QLineEdit* m_leUserName = nullptr;
    QLineEdit* m_lePassword = nullptr;
    CPictureButton* m_determineBtn = nullptr;
    CPictureButton* m_remoteCancelBtn = nullptr;
};
