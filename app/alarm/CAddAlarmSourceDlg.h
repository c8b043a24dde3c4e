#pragma once

#include "CTitleDialog.h"

#include <cstdint>

class CPictureButton;
class QComboBox;
class QFrame;
class QLabel;

// Picks a new alarm source: a device, then one of its video channels or alarm inputs. Accepted
// only for a choice that is not yet a source of the live alarm-linkage document.
class CAddAlarmSourceDlg : public CTitleDialog {
    Q_OBJECT
public:
    explicit CAddAlarmSourceDlg(QWidget* parent = nullptr);

    // The choice of an accepted dialog: device id, 0-based channel, 0 video channel / 1 alarm input.
    int32_t DeviceId() const { return m_deviceId; }
    int16_t Channel() const { return m_channel; }
    int16_t ChannelType() const { return m_channelType; }

public slots:
    void slot_DeviceChanged(int index);
    void slot_onOk();

private:
    void BuildForm();
    void ApplySkin();
    void Retranslate();
    void FillDevices();
    void ShowMessage(const char* key);

    QFrame* m_frame;
    QLabel* m_lbDevice;
    QComboBox* m_cmbDevice;
    QLabel* m_lbChannel;
    QComboBox* m_cmbChannel;
    QLabel* m_lbMessages;
    CPictureButton* m_btnOk;
    CPictureButton* m_btnCancel;

    int32_t m_deviceId = 0;
    int16_t m_channel = 0;
    int16_t m_channelType = 0;
};
