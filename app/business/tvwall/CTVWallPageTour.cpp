// The TV-wall page's behaviour: modes, the focused decoder output and its tour, the remote-channel
// form, screen divisions and saving the wall.
#include "CTVWallPage.h"

#include "CConfigureHandle.h"
#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CInitLanguage.h"
#include "CMyTreeForChTour.h"
#include "CPictureButton.h"
#include "CTVWall.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DecoderConfigBlocks.h"
#include "DecoderSourceProtocol.h"
#include "DeviceCountLimits.h"
#include "DeviceRef.h"
#include "NetworkInputCheck.h"
#include "OperationLogPost.h"
#include "PlainToolTip.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstring>

static_assert(sizeof(DecoderTourConfig) == DigitalTourBlock::kBytes);
static_assert(sizeof(DecoderChannelTour) == DigitalTourBlock::kEntryBytes);

namespace {

constexpr int kOnline = 2;
constexpr int kDecoderType = 4;
constexpr int kWallCells = 4;
// The protocol list: each code an entry can hold and the position that shows it. Reading and
// writing use this one table: a position writes its first code, and a code shows its position.
struct ProtocolRow {
    int code;
    int position;
};
constexpr ProtocolRow kProtocols[] = {
    {0, 0}, {3, 1}, {kDecoderSourceOwnProtocol, 2}, {5, 3}, {6, 3}, {8, 4}, {7, 5}, {11, 6}, {12, 7}, {13, 8}, {14, 9},
};

template <size_t N> QString Utf8Field(const char (&field)[N]) {
    return QString::fromUtf8(field, int(strnlen(field, N)));
}
template <size_t N> QString Latin1Field(const char (&field)[N]) {
    return QString::fromLatin1(field, int(strnlen(field, N)));
}
// Whether the decoder keeps the text whole in a Latin-1 field of N bytes.
template <size_t N> bool FitsLatin1(const char (&)[N], const QString& text) {
    return text.size() < int(N) && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}
// The prompt for a user name or password the decoder could not keep as given; nullptr when both fit.
const char* LoginProblem(const DecoderTourEntry& entry, const QString& user, const QString& password) {
    if (!FitsLatin1(entry.userName, user))
        return "Tip.The user name has characters the decoder cannot keep, or is longer than 31.";
    if (!FitsLatin1(entry.password, password))
        return "Tip.The password has characters the decoder cannot keep, or is longer than 31.";
    return nullptr;
}
template <size_t N> void PutLatin1(char (&field)[N], const QString& text) {
    const QByteArray bytes = text.toLatin1().left(int(N) - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    field[bytes.size()] = '\0';
}
template <size_t N> void PutUtf8(char (&field)[N], const QString& text) {
    CopyTextField(field, N, text);
}

void Prompt(QWidget* parent, const QString& text, const QString& title, int icon) {
    TipsDlg tip(parent);
    tip.ShowTip(text, title, true, icon);
}

// The address mask keeps its dots in a field left empty.
bool IsEmptyAddress(const QString& address) {
    return address.count(QLatin1Char('.')) == address.size();
}

// The prompt for an address or port typed into a source that the decoder could not use; nullptr
// when both are fit. What the decoder gave stays acceptable as it came (a source without a port),
// and an empty address is a free source. A free source given an address needs a port of its own.
const char* SourceProblem(const QString& address, const QString& port, const DecoderTourEntry& stored) {
    if (IsEmptyAddress(address))
        return nullptr;
    const QString kept = Latin1Field(stored.address);
    const bool asItCame = !kept.isEmpty() && address == kept;
    if (!asItCame && !NetworkInputCheck::IsIpv4(address))
        return "Tip.The IP address is wrong.";
    if (asItCame && port == QString::number(stored.port))
        return nullptr;
    return NetworkInputCheck::PortProblem(port);
}

// The prompt for a source name the decoder could not keep whole (31 bytes of UTF-8); nullptr when
// it fits.
const char* NameProblem(const DecoderTourEntry& entry, const QString& name) {
    return name.toUtf8().size() < int(sizeof entry.name) ? nullptr
                                                         : "Tip.The name is longer than the 31 bytes the decoder keeps.";
}

// The channels of the source at the address and port: those of the device of this system there,
// else the most any device has.
int SourceChannels(const QString& address, const QString& port) {
    DeviceRef device(DataCenter::GetInstance()->GetDeviceByAddress(
        QStringLiteral("%1:%2").arg(NetworkInputCheck::NormalIpv4(address), port.trimmed())));
    if (device && device->TotalChannel > 0)
        return std::min(int(device->TotalChannel), int(DeviceCountLimits::kMaxChannels));
    return DeviceCountLimits::kMaxChannels;
}

// "address:channel" of a source; empty for a source without an address (a free slot).
QString AddressAndChannel(const DecoderTourEntry& entry) {
    if (entry.address[0] == '\0')
        return QString();
    return QStringLiteral("%1:%2").arg(Latin1Field(entry.address)).arg(entry.remoteChannel + 1);
}

} // namespace

int CTVWallPage::ProtocolCodeOfPosition(int position) {
    for (const ProtocolRow& row : kProtocols) {
        if (row.position == position)
            return row.code;
    }
    return position;
}

int CTVWallPage::PositionOfProtocolCode(int code) {
    for (const ProtocolRow& row : kProtocols) {
        if (row.code == code)
            return row.position;
    }
    return code;
}

void CTVWallPage::changeEditMode(EDITMODE mode) {
    const bool layout = mode == EDITMODE_LAYOUT;
    m_TVWall->changeEditMode(layout);
    m_rightStack->setVisible(!layout);
    if (layout)
        m_lbDecoderOffline->hide();
    m_applyBtn->setVisible(!layout);
    m_tourCancelBtn->setVisible(!layout);
    m_bottomBar->setVisible(layout);
}

DecoderChannelTour* CTVWallPage::focusedRecord() {
    return DecoderTourConfig::IsChannel(m_focusChannel) ? &m_tourBuffer.channels[m_focusChannel] : nullptr;
}

void CTVWallPage::setStackBusy(bool busy) {
    // The form of a lost decoder stays greyed until the decoder is back.
    m_rightStack->setEnabled(!busy && !m_decoderLost);
}

void CTVWallPage::showDecoderOffline(const char* key) {
    m_lbDecoderOffline->setText(LanguageText(key));
    m_lbDecoderOffline->show();
}

void CTVWallPage::requestTour(int channel) {
    ++m_lentRequests;
    setStackBusy(true);
    // The device reads into the request's own bytes; the page takes the record from them when the
    // answer comes, and a page that is gone by then loses nothing to a late answer.
    const std::shared_ptr<RequestBytes> bytes = RequestBytes::Create({}, sizeof m_tourBuffer);
    m_lentBytes.push_back(bytes);
    CConfigureHandle::GetInstance()->GetDigitalChannelTour(long(m_focusDecoder), channel, bytes);
}

void CTVWallPage::lendEnded() {
    m_lentRequests = std::max(0, m_lentRequests - 1);
    // The reads answered so far bring their records into the page's block.
    for (auto it = m_lentBytes.begin(); it != m_lentBytes.end();) {
        if ((*it)->CopyAnswer(&m_tourBuffer, sizeof m_tourBuffer))
            it = m_lentBytes.erase(it);
        else
            ++it;
    }
    if (m_lentRequests == 0)
        m_lentBytes.clear(); // what is left was refused and never comes
}

void CTVWallPage::resetTourForm() {
    m_checkable->setChecked(false);
    m_cbAVDecode->setCurrentIndex(2);
    m_cbDecodePolicy->setCurrentIndex(2);
    m_cbLinkMode->setCurrentIndex(0);
    m_spStayTime->setValue(0);
    m_leCfgNum->clear();
    m_treeChannelList->clear();
}

void CTVWallPage::changeFocusedChannel(int decoderId, int cell) {
    m_lbDecoderOffline->hide();
    m_decoderLost = false;
    m_rightStack->setCurrentIndex(0);
    resetTourForm();
    if (decoderId == -1) {
        m_lbtagetChannel->clear();
        return;
    }
    m_focusDecoder = uint32_t(decoderId);
    m_focusChannel = cell;
    m_treeChannelList->clear();
    reportUnreadDivisions({uint32_t(decoderId)});
    DeviceRef device(DataCenter::GetInstance()->GetDevice(decoderId));
    const QString name = device ? DeviceTitleName(*device) : QString::number(decoderId);
    m_lbtagetChannel->setText(
        QStringLiteral("%1:%2 %3%4").arg(LanguageText("Device"), name, LanguageText("Channel")).arg(cell + 1));
    setStackBusy(true);
    if (!device)
        return;
    if (device->LoginHandle == 0) {
        CConfigureHandle::GetInstance()->LoginDevice(decoderId);
        return;
    }
    requestTour(cell);
}

void CTVWallPage::deviceOnline(long deviceId) {
    // A login this page asked for is followed by deviceLogined; one of the reconnect pass is not.
    if (m_lentRequests == 0)
        deviceLogined(deviceId);
}

void CTVWallPage::deviceLoginFailed(long deviceId) {
    // Told while the page waits for that decoder's login, its form greyed.
    if (m_focusDecoder == 0 || deviceId != long(m_focusDecoder) || m_lentRequests > 0 || m_rightStack->isEnabled())
        return;
    showDecoderOffline("TVWall.The decoder could not be logged in: its tour is read when it logs in again.");
}

void CTVWallPage::deviceOffline(long deviceId) {
    // Told at once while its output is focused, the form greyed: nothing typed could reach it.
    if (m_focusDecoder == 0 || deviceId != long(m_focusDecoder) || !m_rightStack->isVisible())
        return;
    m_decoderLost = true;
    m_rightStack->setCurrentIndex(0);
    setStackBusy(true);
    showDecoderOffline("TVWall.The decoder is lost: its tour is read again when it is back.");
}

void CTVWallPage::deviceLogined(long deviceId) {
    if (m_focusDecoder == 0 || deviceId != long(m_focusDecoder))
        return;
    m_lbDecoderOffline->hide();
    m_decoderLost = false;
    int channels = 0;
    {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(int(deviceId)));
        if (!device)
            return;
        // The block holds 32 outputs; a decoder reporting more gets the first 32 asked.
        channels = std::min(int(device->DigitChannel), DecoderTourConfig::kChannels);
    }
    for (int channel = 0; channel < channels; ++channel)
        requestTour(channel);
}

void CTVWallPage::showTourHeader(const DecoderChannelTour& record) {
    m_checkable->setChecked(record.enable != 0);
    m_cbAVDecode->setCurrentIndex(record.avDecode);
    m_cbDecodePolicy->setCurrentIndex(record.decodePolicy + 2);
    m_cbLinkMode->setCurrentIndex(record.linkMode);
    m_leCfgNum->setText(QString::number(record.selectedEntry + 1));
    m_spStayTime->setValue(record.stayTime);
}

void CTVWallPage::showOutputTexts() {
    for (int channel = 0; channel < kWallCells; ++channel) {
        const DecoderChannelTour& record = m_tourBuffer.channels[channel];
        QString text;
        if (record.linkMode != 0)
            text = LanguageText("multiple");
        else if (DecoderChannelTour::IsEntry(record.selectedEntry))
            text = AddressAndChannel(record.entries[record.selectedEntry]);
        m_TVWall->setShowMessage(text, int(m_focusDecoder), channel);
    }
}

void CTVWallPage::addTourItem(int entry, const DecoderTourEntry& e) {
    auto* item = new QTreeWidgetItem(m_treeChannelList);
    item->setText(0, QString::number(entry + 1));
    showTourItem(item, e);
}

void CTVWallPage::showTourItem(QTreeWidgetItem* item, const DecoderTourEntry& e) {
    item->setCheckState(0, e.enable != 0 ? Qt::Checked : Qt::Unchecked);
    item->setText(1, e.name[0] ? Utf8Field(e.name) : AddressAndChannel(e));
}

void CTVWallPage::updateDigiChTour(bool ok) {
    lendEnded();
    m_tourReadFailed = m_tourReadFailed || !ok;
    // The module may still be filling the block for another request: show it once all are answered.
    if (m_lentRequests > 0)
        return;
    const bool failed = m_tourReadFailed;
    m_tourReadFailed = false;
    DecoderChannelTour* record = focusedRecord();
    if (record) {
        showTourHeader(*record);
        m_treeChannelList->clear();
        showOutputTexts();
        for (int k = 0; k < record->UsableEntries(); ++k)
            addTourItem(k, record->entries[k]);
    }
    m_treeChannelList->setAcceptDropFlag(!failed);
    if (failed)
        Prompt(this, LanguageText("Tip.Get digital Channel Tour failed!"), LanguageText("Prompt"), 0);
    setStackBusy(false);
}

void CTVWallPage::onDropEvent(Tree_Item_Node* node) {
    DecoderChannelTour* record = focusedRecord();
    if (!node || !record || m_lentRequests > 0)
        return;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(node->id));
    if (!device)
        return;
    int free = -1;
    for (int k = 0; k < record->UsableEntries() && free < 0; ++k)
        if (record->entries[k].enable == 0)
            free = k;
    if (free < 0)
        return;
    DecoderTourEntry& entry = record->entries[free];
    if (const char* problem =
            LoginProblem(entry, QString::fromUtf8(device->UserName), QString::fromUtf8(device->PassWord))) {
        Prompt(this, LanguageText(problem), LanguageText("Prompt"), 0);
        return;
    }
    entry.enable = 1;
    entry.preset = 0;
    entry.streamType = 0;
    entry.remoteChannel = node->channel;
    entry.port = device->Port;
    PutLatin1(entry.address, QString::fromUtf8(device->Adress));
    PutLatin1(entry.userName, QString::fromUtf8(device->UserName));
    PutLatin1(entry.password, QString::fromUtf8(device->PassWord));
    // A device of this system is reached with the decoder maker's own protocol.
    entry.protocol = kDecoderSourceOwnProtocol;
    const QString text = DeviceChannelTitle(*device, node->channel);
    PutUtf8(entry.name, text);
    QTreeWidgetItem* row = m_treeChannelList->topLevelItem(free);
    if (!row) {
        addTourItem(free, entry);
        return;
    }
    row->setText(1, text);
    row->setCheckState(0, Qt::Checked);
}

void CTVWallPage::OnTreeItemClicked(QTreeWidgetItem* item, int) {
    DecoderChannelTour* record = focusedRecord();
    const int row = item ? m_treeChannelList->indexOfTopLevelItem(item) : -1;
    if (!record || !DecoderChannelTour::IsEntry(row) || m_lentRequests > 0)
        return;
    record->entries[row].enable = item->checkState(0) == Qt::Checked ? 1 : 0;
}

void CTVWallPage::clearRemoteForm() {
    m_cbDevType->setCurrentIndex(0);
    m_leCfgName->clear();
    m_cbRmDev->setCurrentText(QString());
    m_leIP->clear();
    m_lePort->clear();
    m_lePreset->clear();
    m_leUserName->clear();
    m_lePassword->clear();
    m_cbRmChannel->clear();
    m_cbStreamType->setCurrentIndex(0);
    m_cbProtocol->setCurrentIndex(0);
    m_presetEnable->setChecked(false);
}

void CTVWallPage::onRomoteChannelModeUI(QModelIndex index) {
    DecoderChannelTour* record = focusedRecord();
    if (!record || !index.isValid() || !DecoderChannelTour::IsEntry(index.row()))
        return;
    clearRemoteForm();
    m_selectedEntry = index.row();
    const DecoderTourEntry& entry = record->entries[m_selectedEntry];
    m_cbDevType->setCurrentIndex(PositionOfProtocolCode(entry.protocol));
    m_shownProtocolPosition = m_cbDevType->currentIndex();
    // Every field shows what the entry holds, whatever its protocol: OK writes the form back, so an
    // entry opened and confirmed unchanged goes back to the decoder as it came.
    m_leCfgName->setText(Utf8Field(entry.name));
    m_leIP->setText(Latin1Field(entry.address));
    m_lePort->setText(QString::number(entry.port));
    DeviceRef source(DataCenter::GetInstance()->GetDeviceByAddress(
        QStringLiteral("%1:%2").arg(Latin1Field(entry.address)).arg(entry.port)));
    if (source) {
        for (int channel = 1; channel <= source->TotalChannel; ++channel)
            m_cbRmChannel->addItem(QString::number(channel));
        m_cbRmChannel->setCurrentIndex(entry.remoteChannel);
    } else {
        m_cbRmChannel->setEditText(QString::number(entry.remoteChannel + 1));
    }
    m_cbStreamType->setCurrentIndex(entry.streamType);
    m_cbProtocol->setCurrentIndex(entry.transport);
    m_presetEnable->setChecked(entry.presetEnable != 0);
    m_lePreset->setText(QString::number(entry.preset));
    m_leUserName->setText(Latin1Field(entry.userName));
    m_lePassword->setText(Latin1Field(entry.password));
    m_rightStack->setCurrentIndex(1);
}

void CTVWallPage::saveRemoteForm(DecoderTourEntry* entry) {
    PutUtf8(entry->name, m_leCfgName->text());
    // A typed address goes in its normal form ("127.000.000.001" is 127.0.0.1); the decoder's own
    // text goes back as it came.
    const QString address = m_leIP->text();
    const QString kept = Latin1Field(entry->address);
    PutLatin1(entry->address, IsEmptyAddress(address) ? QString()
                              : address == kept       ? kept
                                                      : NetworkInputCheck::NormalIpv4(address));
    entry->port = m_lePort->text().toInt();
    // The typed number counts from 1 (checked before: one of the source's channels).
    entry->remoteChannel = m_cbRmChannel->currentText().trimmed().toInt() - 1;
    entry->streamType = std::max(0, m_cbStreamType->currentIndex());
    entry->transport = std::max(0, m_cbProtocol->currentIndex());
    entry->presetEnable = m_presetEnable->isChecked() ? 1 : 0;
    entry->preset = m_lePreset->text().toInt();
    PutLatin1(entry->userName, m_leUserName->text());
    PutLatin1(entry->password, m_lePassword->text());
    // An unchanged choice keeps the stored code: positions shared by several codes cannot tell
    // which one was stored.
    if (m_cbDevType->currentIndex() != m_shownProtocolPosition)
        entry->protocol = ProtocolCodeOfPosition(m_cbDevType->currentIndex());
}

void CTVWallPage::on_m_determineBtn_clicked() {
    DecoderChannelTour* record = focusedRecord();
    if (record && DecoderChannelTour::IsEntry(m_selectedEntry) && m_lentRequests == 0) {
        DecoderTourEntry* entry = &record->entries[m_selectedEntry];
        const char* problem = NameProblem(*entry, m_leCfgName->text());
        if (!problem)
            problem = SourceProblem(m_leIP->text(), m_lePort->text(), *entry);
        if (!problem)
            problem = LoginProblem(*entry, m_leUserName->text(), m_lePassword->text());
        if (problem) {
            Prompt(this, LanguageText(problem), LanguageText("Prompt"), 0);
            return;
        }
        // The channel must be one the source has; the decoder would ask it for any number.
        bool isNumber = false;
        const int channel = m_cbRmChannel->currentText().trimmed().toInt(&isNumber);
        const int channels = SourceChannels(m_leIP->text(), m_lePort->text());
        if (!isNumber || channel < 1 || channel > channels) {
            Prompt(this, LanguageText("Tip.The channel must be one of the source's channels, 1 to %1.").arg(channels),
                   LanguageText("Prompt"), 0);
            return;
        }
        saveRemoteForm(entry);
        // The list shows the source as it now is, before any Apply.
        if (QTreeWidgetItem* row = m_treeChannelList->topLevelItem(m_selectedEntry))
            showTourItem(row, *entry);
    }
    m_rightStack->setCurrentIndex(0);
}

void CTVWallPage::on_m_remoteCancelBtn_clicked() {
    m_rightStack->setCurrentIndex(0);
}

void CTVWallPage::onLinkModeChanged(int mode) {
    const bool single = mode == 0;
    m_lbStayTime->setVisible(!single);
    m_spStayTime->setVisible(!single);
    m_lbCfgNum->setVisible(single);
    m_leCfgNum->setVisible(single);
}

void CTVWallPage::on_m_applyBtn_clicked() {
    DecoderChannelTour* record = focusedRecord();
    // The block is the module's while a request holds it; nothing is focused before a read.
    if (!record || m_lentRequests > 0 || !m_rightStack->isEnabled())
        return;
    // A single output shows the source whose number is typed: a number past the entries, 0, or one
    // of a free source, would make the decoder show nothing. An empty field stands for the first.
    const QString typedNumber = m_leCfgNum->text().trimmed();
    const int number = typedNumber.isEmpty() ? 1 : typedNumber.toInt();
    if (m_cbLinkMode->currentIndex() == 0) {
        if (number < 1 || number > record->UsableEntries()) {
            Prompt(this,
                   LanguageText("Tip.The No. must be the number of one of the sources, 1 to %1.")
                       .arg(record->UsableEntries()),
                   LanguageText("Prompt"), 0);
            return;
        }
        const DecoderTourEntry& shown = record->entries[number - 1];
        if (shown.enable == 0 || shown.address[0] == '\0') {
            Prompt(this, LanguageText("Tip.The No. %1 is no enabled source with an address.").arg(number),
                   LanguageText("Prompt"), 0);
            return;
        }
    }
    record->enable = m_checkable->isChecked() ? 1 : 0;
    record->avDecode = std::max(0, m_cbAVDecode->currentIndex());
    record->decodePolicy = m_cbDecodePolicy->currentIndex() - 2;
    record->linkMode = std::max(0, m_cbLinkMode->currentIndex());
    record->stayTime = m_spStayTime->value();
    // The multiple mode keeps the number the record had when the field holds none.
    record->selectedEntry = number >= 1 ? number - 1 : record->selectedEntry;
    ++m_lentRequests;
    setStackBusy(true);
    // The request writes a copy of the block, held until its answer comes.
    const auto* block = reinterpret_cast<const uint8_t*>(&m_tourBuffer);
    const std::shared_ptr<RequestBytes> bytes =
        RequestBytes::Create(std::vector<uint8_t>(block, block + sizeof m_tourBuffer), 0);
    m_lentBytes.push_back(bytes);
    CConfigureHandle::GetInstance()->SetDigitalChannelTour(long(m_focusDecoder), m_focusChannel, bytes);
}

void CTVWallPage::digiChTourCfgSeted(bool ok) {
    lendEnded();
    if (ok) {
        requestTour(m_focusChannel);
        return;
    }
    Prompt(this, LanguageText("Set digital channel tour configure failed!"), LanguageText("error"), 1);
    if (m_lentRequests == 0)
        setStackBusy(false);
}

void CTVWallPage::screenNumChanged(ulong decoderId, int screenCount) {
    if (DataCenter::GetInstance()->GetDeviceStatus(int(decoderId)) != kOnline) {
        Prompt(this, LanguageText("The device has been dropped or logined out!\nPlease login the device first!"),
               LanguageText("Prompt"), 0);
        m_TVWall->changeScreenNum(decoderId, 0);
        return;
    }
    CConfigureHandle::GetInstance()->SetDecoderChannel(long(decoderId), screenCount, 0);
}

void CTVWallPage::refreshDecodeScreenDiv(ulong deviceId) {
    DataCenter* store = DataCenter::GetInstance();
    {
        // Every device login reads a division; only decoders have one to show.
        DeviceRef device(store->GetDevice(int(deviceId)));
        if (!device || device->DevType != kDecoderType)
            return;
    }
    if (store->HasDecoderScreenDivision(int(deviceId))) {
        m_unreadDivisions.remove(uint32_t(deviceId));
        m_TVWall->changeScreenNum(deviceId, 0);
        return;
    }
    // The read follows every decoder login, which the operator did not ask for: the failure is told
    // when the operator turns to the wall or to this decoder's window on this page.
    m_unreadDivisions.insert(uint32_t(deviceId));
}

void CTVWallPage::reportUnreadDivisions(const QList<uint32_t>& decoders) {
    bool unread = false;
    for (const uint32_t id : decoders) {
        if (m_unreadDivisions.remove(id))
            unread = unread || !DataCenter::GetInstance()->HasDecoderScreenDivision(int(id));
    }
    if (unread)
        Prompt(this, LanguageText("Get screen division failed!"), LanguageText("error"), 1);
}

void CTVWallPage::on_m_saveBtn_clicked() {
    const bool saved = m_TVWall->savetoXML(wallPath());
    emit updateDecorderSetting();
    if (!saved) {
        Prompt(this, m_TVWall->notSavedText(wallPath()), LanguageText("Prompt"), 0);
        return;
    }
    PostOperationLog(LanguageText("Tip.Edit TVwall configure!"));
}

void CTVWallPage::on_m_cancelBtn_clicked() {}

void CTVWallPage::on_m_tourCancelBtn_clicked() {}

void CTVWallPage::updateDecordercfg() {}

void CTVWallPage::slot_DelDevice(long deviceId, long) {
    m_TVWall->forgetDecoder(ulong(deviceId));
}

void CTVWallPage::slot_DelGroupOrg(long) {
    QSet<uint32_t> decoders;
    for (const CGridPanelItem* item : m_TVWall->panel()->itemRegions().keys())
        decoders.insert(item->decoderId());
    for (uint32_t id : m_TVWall->decoderMap().keys())
        decoders.insert(id);
    DataCenter* store = DataCenter::GetInstance();
    for (uint32_t id : qAsConst(decoders))
        if (id != 0 && !DeviceRef(store->GetDevice(int(id))))
            slot_DelDevice(long(id), 0);
}

void CTVWallPage::onRomoteDeviceSelected(int index) {
    if (index <= 0)
        return;
    m_leIP->setText(m_cbRmDev->itemData(index).toString());
}

void CTVWallPage::showEvent(QShowEvent* event) {
    m_cbRmDev->blockSignals(true);
    m_cbRmDev->clear();
    m_cbRmDev->addItem(LanguageText("Select Device"));
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        const QString text = DeviceTitleName(*device);
        m_cbRmDev->addItem(text, QString::fromUtf8(device->Adress));
        m_cbRmDev->setItemData(m_cbRmDev->count() - 1, PlainToolTip(text), Qt::ToolTipRole);
        DataCenter::ReleaseDevice(device);
    }
    m_cbRmDev->setCurrentIndex(0);
    m_cbRmDev->blockSignals(false);
    QWidget::showEvent(event);
    // Told once the page is up, for the decoders the wall shows.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            reportUnreadDivisions(m_TVWall->decoderMap().keys());
    });
}
