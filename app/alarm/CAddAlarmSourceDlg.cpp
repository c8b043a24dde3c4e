/*
 * Lets the operator pick a device and one of its channels, and accepts the pick only if the
 * alarm-linkage document has no such source yet. Choosing a device rebuilds the channel list,
 * video channels first and alarm inputs after them, with the kind kept in each entry's item data.
 * OK turns the list position back into a channel number and stores the choice for the getters,
 * which return zeros until then. A refused choice is explained in a message line and the dialog
 * stays open.
 */
#include "CAddAlarmSourceDlg.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAddAlarmSourceDlg::CAddAlarmSourceDlg(QWidget* parent) : CTitleDialog(parent) {
    BuildForm();
    ApplySkin();
    Retranslate();
    // Filled before the signal is connected, so that adding the devices does not run
    // slot_DeviceChanged.
    FillDevices();
    m_lbMessages->hide();
    connect(m_cmbDevice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CAddAlarmSourceDlg::slot_DeviceChanged);
    connect(m_btnOk, &CPictureButton::clicked, this, &CAddAlarmSourceDlg::slot_onOk);
    connect(m_btnCancel, &CPictureButton::clicked, this, &CAddAlarmSourceDlg::reject);
}

void CAddAlarmSourceDlg::BuildForm() {
    resize(279, 120);
    setMinimumHeight(90);
    setMaximumHeight(200);
    m_frame = Named<QFrame>(this, "CAddAlarmSourceDlg");
    auto* column = new QVBoxLayout(m_frame);
    auto* grid = new QGridLayout;
    m_lbDevice = Named<QLabel>(m_frame, "m_lbDevice");
    m_cmbDevice = Named<QComboBox>(m_frame, "m_cmbDevice");
    m_cmbDevice->setMinimumWidth(100);
    m_lbChannel = Named<QLabel>(m_frame, "m_lbChannel");
    m_cmbChannel = Named<QComboBox>(m_frame, "m_cmbChannel");
    grid->addWidget(m_lbDevice, 0, 0);
    grid->addWidget(m_cmbDevice, 0, 1);
    grid->addWidget(m_lbChannel, 1, 0);
    grid->addWidget(m_cmbChannel, 1, 1);
    column->addLayout(grid);
    m_lbMessages = Named<QLabel>(m_frame, "m_lbMessages");
    // A long message wraps within the dialog's width instead of being cut.
    m_lbMessages->setWordWrap(true);
    column->addWidget(m_lbMessages);
    auto* buttons = new QHBoxLayout;
    m_btnOk = Named<CPictureButton>(m_frame, "m_btnOk");
    m_btnCancel = Named<CPictureButton>(m_frame, "m_btnCancel");
    for (CPictureButton* button : {m_btnOk, m_btnCancel}) {
        button->setFixedHeight(20);
        button->setMaximumWidth(76);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    ContentLayout()->addWidget(m_frame);
    FitHeightToContents();
}

void CAddAlarmSourceDlg::ApplySkin() {
    const RuntimeState* skin = RuntimeState::GetInstance();
    // OEM type 0 has the built-in gradient; other types read their background from OEMStyle.conf.
    // The selector names this one frame, so the style does not spread to the widgets inside it.
    if (skin->GetOEMType() != 0)
        m_frame->setStyleSheet(
            QStringLiteral("QFrame#CAddAlarmSourceDlg{%1}")
                .arg(skin->GetStyleValue(QStringLiteral("/MultiView/POP_BKGround"), QStringLiteral("OEMStyle.conf"))));
    else
        m_frame->setStyleSheet(QStringLiteral(
            "QFrame#CAddAlarmSourceDlg{background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1,stop:0 rgba(253, "
            "253, 253, 255),stop:1 rgba(230, 230, 230, 255));}"));
    for (CPictureButton* button : {m_btnOk, m_btnCancel})
        skin->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"), QStringLiteral("PicSetting.Conf"));
}

void CAddAlarmSourceDlg::Retranslate() {
    m_lbDevice->setText(LanguageText("Alarm.Device name"));
    m_lbChannel->setText(LanguageText("Alarm.ChannelNo"));
    m_btnOk->setText(LanguageText("Alarm.OK"));
    m_btnCancel->setText(LanguageText("Alarm.Cancel"));
    SetWndTitle(LanguageText("Alarm.Add Alarmlink Source"));
}

void CAddAlarmSourceDlg::FillDevices() {
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        DeviceRef held(device);
        m_cmbDevice->addItem(DeviceTitleName(*device), device->ID);
    }
    // Qt selects the first entry added to an empty combo box. Clearing the selection makes the
    // operator choose, and slot_onOk refuses as long as nothing is chosen.
    m_cmbDevice->setCurrentIndex(-1);
}

void CAddAlarmSourceDlg::slot_DeviceChanged(int index) {
    // Cleared before the checks, so a device that is no longer found leaves an empty list instead
    // of another device's channels.
    m_cmbChannel->clear();
    if (index < 0)
        return;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(m_cmbDevice->itemData(index).toInt()));
    if (!device)
        return;
    for (int n = 1; n <= device->TotalChannel; ++n)
        m_cmbChannel->addItem(QStringLiteral("%1%2").arg(LanguageText("Alarm.Channel")).arg(n), 0);
    // The alarm inputs follow the video channels in the same list. With 4 video channels and 2
    // alarm inputs, positions 0 to 3 are video and 4 and 5 are alarm inputs 1 and 2.
    for (int n = 1; n <= device->AlarmChannel; ++n)
        m_cmbChannel->addItem(QStringLiteral("%1%2").arg(LanguageText("Alarm.Alarm Channel")).arg(n), 1);
    m_cmbChannel->setCurrentIndex(-1);
}

void CAddAlarmSourceDlg::ShowMessage(const char* key) {
    m_lbMessages->setText(LanguageText("System.Prompt") + QStringLiteral(":") + LanguageText(key));
    m_lbMessages->show();
    // The message may wrap to several lines, so the height is fitted again each time.
    FitHeightToContents();
}

void CAddAlarmSourceDlg::slot_onOk() {
    if (m_cmbDevice->currentIndex() < 0 || m_cmbChannel->currentIndex() < 0) {
        ShowMessage("Tip.Please select the device and channel!");
        return;
    }
    const int32_t deviceId = m_cmbDevice->currentData().toInt();
    const int16_t channelType = int16_t(m_cmbChannel->currentData().toInt());
    int channel = m_cmbChannel->currentIndex();
    // A video channel's position is already its 0-based number. For an alarm input the video
    // channels ahead of it are subtracted: position 5 on a device with 4 video channels gives 5 -
    // 4 = 1, the second input.
    if (channelType == 1) {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
        channel = device ? channel - device->TotalChannel : 0;
    }
    DataCenter* store = DataCenter::GetInstance();
    // The lock covers the lookup alone and is released before any message is shown. The dialog
    // adds nothing to the document; the caller takes the choice from the getters.
    store->LockAlarmLink();
    const bool exists = store->HasAlarmLinkage(deviceId, channel, channelType);
    store->UnlockAlarmLink();
    if (exists) {
        ShowMessage("Tip.The alarm source is exist,please choose another source!");
        return;
    }
    // Set only after the checks have passed, so a refused attempt leaves the getters' values
    // unchanged.
    m_deviceId = deviceId;
    m_channel = int16_t(channel);
    m_channelType = channelType;
    accept();
}
