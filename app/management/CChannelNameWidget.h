#pragma once

#include "CTitleDialog.h"
#include "ChannelNameEditor.h"

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The dialog in which the operator renames the channels of one device, sixteen at a time on two
// pages. Exec reads the device's names through the configuration facade and waits for the answer in
// a local event loop; OK stores the names and writes them to the device.
//
// The dialog belongs to one device at a time: answers for any other device are left alone, OK is
// offered only once the names of the device being edited have been read, and a new Exec takes the
// dialog over, ending the wait of an earlier one. GUI thread only.
class CChannelNameWidget : public CTitleDialog, public ChannelNameEditor {
    Q_OBJECT
public:
    static constexpr int kPositions = 16;
    static constexpr int kEntries = 32;

    explicit CChannelNameWidget(QWidget* parent = nullptr);
    ~CChannelNameWidget() override;

    QWidget* EditorWindow() override { return this; }
    void Exec(long deviceId, int channelCount) override;
    // Takes the block and the count over and shows the first page.
    void ShowNames(const RQ_CHANNELNAME_CFG& names, int channelCount);

    long DeviceId() const { return m_deviceId; }
    bool IsWaiting() const { return m_waits > 0; }

signals:
    void sig_exit();

public slots:
    void onGetChannelName(long deviceId, const RQ_CHANNELNAME_CFG& names, int result) override;
    void slot_onPrevious();
    void slot_onNextPage();
    void slot_onOkClick();
    void slot_onCancelClick();

private:
    void BuildForm();
    // Stores the sixteen edits as the names of the entries from first on.
    void StorePage(int first);
    // Labels the positions from first + 1 and fills the edits of the channels the device has.
    void ShowPage(int first);
    // The channels shown: the device's count, at most the block's entries.
    int Shown() const;

    RQ_CHANNELNAME_CFG m_names{};
    int m_channelCount = 0;
    long m_deviceId = 0;
    bool m_secondPage = false;
    bool m_answered = false;
    int m_waits = 0;
    QLabel* m_labels[kPositions] = {};
    QLineEdit* m_edits[kPositions] = {};
    QToolButton* m_btnPre = nullptr;
    QToolButton* m_btnNext = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
