// The alarm-linkage editor: the policy table of the shown alarm type.
#include "CAlarmLinkagePage.h"

#include "AlarmLinkItem.h"
#include "AlarmPrompt.h"
#include "AlarmSourceLink.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "Tree_Item_Node.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QValidator>

#include <algorithm>

namespace {

// Keeps three things in step: the policies of the current item, the table rows that show them and
// the fields that edit them. Each row hides the ids that find its policy again, and m_curRow names
// the row the fields act on, -1 for none. A click loads the row into the fields; an edit then
// copies the policy out with SelectedPolicy, changes it and returns it through UpdateSelected. A
// double click in the device tree adds a policy and the row's Delete button removes it. Windows
// and channels count from 0 in a policy and from 1 on screen.
constexpr int kWindows = 9;
constexpr int kLeastStayTime = 10;
constexpr int kMostStayTime = 43200;

// Whole seconds typed as digits, at most six of them: a number outside the allowed stays stays in
// the field as typed (the 2 of 20 on its way, or 99999) and is refused with its cause at Save, never
// cut to another number.
class StayTimeValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the field refuse the keystroke, while Intermediate lets it in. So 43200 is
    // Acceptable, 5 and 43201 are Intermediate, and 12a or 1234567 cannot be typed.
    State validate(QString& input, int&) const override {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 6 || !std::all_of(input.cbegin(), input.cend(),
                                             [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return Invalid;
        const int seconds = input.toInt();
        return seconds < kLeastStayTime || seconds > kMostStayTime ? Intermediate : Acceptable;
    }
};

QString NoLinkText() {
    return LanguageText("Alarm.NoLink");
}

// slot_CellClicked looks this text up in the preset list to find the entry again, so it must match
// the texts FillLists puts there.
QString PresetText(int preset) {
    return preset == 0 ? NoLinkText() : QString::number(preset);
}

// The device types that are added with their channel 0 when their device node is chosen.
bool IsCameraDevice(int type) {
    return type == 2 || type == 3;
}

} // namespace

void CAlarmLinkagePage::ClearPolicyRows() {
    m_tableAlarm->setRowCount(0);
    // A refilled table has no selected row, so an edit never reaches a policy nobody selected.
    m_curRow = -1;
}

// Appends to the rows already there, so call ClearPolicyRows first when refilling. A policy whose
// device is not found gets no row but stays in the item and still occupies its window, so row
// numbers are no index into the policies.
void CAlarmLinkagePage::FillPolicyRows(const AlarmLinkItem& item) {
    for (const AlarmLinkPolicy& policy : item.Policies()) {
        DeviceRef device(DataCenter::GetInstance()->GetDevice(policy.deviceId));
        if (device)
            AddPolicyRow(policy, DeviceTitleName(*device));
    }
}

// A link whose decoder is not found reads the same as no link, though the policy keeps its id.
// Channel 3 of a found decoder is shown as 4, after the name and a colon.
QString CAlarmLinkagePage::DecoderLinkText(const AlarmLinkPolicy& policy) const {
    DeviceRef decoder(DataCenter::GetInstance()->GetDevice(policy.decoder));
    if (!decoder)
        return NoLinkText();
    return QStringLiteral("%1:%2").arg(DeviceTitleName(*decoder)).arg(policy.decoderChannel + 1);
}

void CAlarmLinkagePage::AddPolicyRow(const AlarmLinkPolicy& policy, const QString& deviceName) {
    const int row = m_tableAlarm->rowCount();
    m_tableAlarm->insertRow(row);
    const QString texts[ColDelete] = {deviceName,
                                      QString::number(policy.channel + 1),
                                      QString::number(policy.window + 1),
                                      QString::number(policy.stayTime),
                                      PresetText(policy.preset),
                                      DecoderLinkText(policy)};
    for (int column = 0; column < ColDelete; ++column)
        m_tableAlarm->setItem(row, column, new QTableWidgetItem(texts[column]));
    m_tableAlarm->item(row, ColDevice)->setData(kRowDataRole, qint64(policy.deviceId));
    m_tableAlarm->item(row, ColChannel)->setData(kRowDataRole, int(policy.channel));
    m_tableAlarm->item(row, ColDecoder)->setData(kRowDataRole, qint64(policy.decoder));
    m_tableAlarm->setItem(row, ColDelete, new QTableWidgetItem);
    auto* remove = new QPushButton(LanguageText("Alarm.Delete"));
    remove->setFlat(true);
    // The button lets its row show through: in a selected row it takes the row's text colour.
    remove->setStyleSheet(QStringLiteral("QPushButton{border:0px solid white;color:#555555;}"
                                         "QPushButton[rowSelected=\"true\"]{color:palette(highlighted-text);}"));
    m_tableAlarm->setCellWidget(row, ColDelete, remove);
    connect(remove, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_DelbtnClicked);
    // This runs for each added row; the unique connection keeps the slot to one run per selection
    // change.
    connect(m_tableAlarm->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CAlarmLinkagePage::ShowDeleteButtonsSelected, Qt::UniqueConnection);
    ShowDeleteButtonsSelected();
}

void CAlarmLinkagePage::ShowDeleteButtonsSelected() {
    const QItemSelectionModel* selection = m_tableAlarm->selectionModel();
    for (int row = 0; row < m_tableAlarm->rowCount(); ++row) {
        QWidget* remove = m_tableAlarm->cellWidget(row, ColDelete);
        const bool selected = selection->isRowSelected(row, QModelIndex());
        if (!remove || remove->property("rowSelected").toBool() == selected)
            continue;
        remove->setProperty("rowSelected", selected);
        // A style sheet rule that tests a property is matched when the widget is polished, so the
        // new value shows only after unpolish and polish.
        remove->style()->unpolish(remove);
        remove->style()->polish(remove);
        remove->update();
    }
}

void CAlarmLinkagePage::slot_ClickDeviceTree(const QModelIndex& index) {
    m_treeNode = TreeNodeOf(index);
}

void CAlarmLinkagePage::slot_DbClickDeviceTree(const QModelIndex& index) {
    m_treeNode = TreeNodeOf(index);
    slot_btnAdd();
}

void CAlarmLinkagePage::BoundStayTimeField() {
    // Digits only; a stay outside 10 s to 12 h is refused at Save.
    m_editStayTime->setValidator(new StayTimeValidator(m_editStayTime));
}

// An empty field is tested first so that it gets its own message; otherwise it would read as 0 and
// be reported as out of range. 9 is refused and 10 passes.
bool CAlarmLinkagePage::CheckStayTime() {
    const QString text = m_editStayTime->text();
    if (text.isEmpty()) {
        AlarmPrompt(this, "Tip.Stay time can't be empty!");
        return false;
    }
    const int seconds = text.toInt(); // not a number: 0
    if (seconds < kLeastStayTime || seconds > kMostStayTime) {
        AlarmPrompt(this, "Tip.The stay time should be between 10 seconds and 12 hours!");
        return false;
    }
    return true;
}

void CAlarmLinkagePage::slot_btnAdd() {
    if (m_sourceShown != 1) {
        AlarmPrompt(this, "Tip.Please first set the alarm source!");
        return;
    }
    if (!m_treeNode || m_treeNode->kind == Tree_Item_Node::Group)
        return;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(m_treeNode->id));
    if (!device)
        return;
    const bool camera = m_treeNode->kind == Tree_Item_Node::Device && IsCameraDevice(device->DevType);
    if (m_treeNode->kind != Tree_Item_Node::Channel && !camera)
        return;
    if (!CheckStayTime())
        return;
    // May create the item, so it comes after the checks of node and stay time: a refusal there
    // leaves no new empty item behind.
    AlarmLinkItem* item = CurrentItemOrNew();
    if (!item)
        return;
    const int32_t deviceId = m_treeNode->id;
    const int16_t channel = int16_t(m_treeNode->channel);
    if (item->HasPolicy(deviceId, channel)) {
        AlarmPrompt(this, "Tip.This policy is exist!");
        return;
    }
    int16_t window = 0;
    // Finds the lowest free window. The policies need not be sorted, so the scan restarts after
    // each hit: with 0, 1 and 3 taken it steps to 1, then 2, finds no match and stops. With 0 to 8
    // taken it ends at 9, which means full.
    for (bool used = true; used && window < kWindows;) {
        used = false;
        for (const AlarmLinkPolicy& policy : item->Policies()) {
            if (policy.window == window) {
                used = true;
                ++window;
                break;
            }
        }
    }
    if (window >= kWindows) {
        AlarmPrompt(this, "Tip.All windows are exist!");
        return;
    }
    AlarmLinkPolicy policy;
    policy.deviceId = deviceId;
    policy.channel = channel;
    policy.preset = int16_t(m_spPreset->currentIndex());
    policy.window = window;
    policy.stayTime = m_editStayTime->text().toInt();
    policy.decoder = 0;
    policy.decoderChannel = -1;
    item->AddPolicy(policy);
    AddPolicyRow(policy, DeviceTitleName(*device));
}

bool CAlarmLinkagePage::SelectedPolicy(AlarmLinkPolicy* policy) const {
    if (!m_curItem || m_curRow < 0 || m_curRow >= m_tableAlarm->rowCount())
        return false;
    const QTableWidgetItem* device = m_tableAlarm->item(m_curRow, ColDevice);
    const QTableWidgetItem* channel = m_tableAlarm->item(m_curRow, ColChannel);
    return device && channel &&
           m_curItem->FindPolicy(int32_t(device->data(kRowDataRole).toLongLong()),
                                 int16_t(channel->data(kRowDataRole).toInt()), policy) == 0;
}

// Call only after SelectedPolicy has returned true, as neither the item nor the cell is checked
// here. Device and channel must be unchanged, being the key. The hidden decoder id is not touched;
// the decoder slots set it themselves.
void CAlarmLinkagePage::UpdateSelected(const AlarmLinkPolicy& policy, int column, const QString& text) {
    m_curItem->UpdatePolicy(policy.deviceId, policy.channel, policy);
    m_tableAlarm->item(m_curRow, column)->setText(text);
}

void CAlarmLinkagePage::slot_CellClicked(int row, int) {
    m_curRow = row;
    auto cellText = [this, row](int column) {
        const QTableWidgetItem* cell = m_tableAlarm->item(row, column);
        return cell ? cell->text() : QString();
    };
    m_cmbWndNo->setCurrentIndex(cellText(ColWindow).toInt());
    m_editStayTime->setText(cellText(ColStayTime));
    m_spPreset->setCurrentIndex(m_spPreset->findText(cellText(ColPreset), Qt::MatchExactly));
    // The decoder is found back by the id the row keeps, whatever its name holds.
    AlarmLinkPolicy policy;
    const bool linked = SelectedPolicy(&policy) && policy.decoder != 0;
    const int decoder = linked ? m_cmbDecoder->findData(qint64(policy.decoder)) : -1;
    // Must come before the channel: a changed decoder runs slot_decoderChanged, which empties and
    // refills the channel list, and an entry chosen earlier would be lost. A decoder not in the
    // list gives -1, raised to 0, the entry for no link.
    m_cmbDecoder->setCurrentIndex(qMax(decoder, 0));
    m_cmbDecoderChannel->setCurrentIndex(decoder > 0 ? policy.decoderChannel + 1 : 0);
}

void CAlarmLinkagePage::slot_wndnoChanged(int index) {
    AlarmLinkPolicy policy;
    if (index <= 0 || !SelectedPolicy(&policy))
        return;
    if (m_curItem->IsWindowUsedByOther(policy.deviceId, policy.channel, int16_t(index - 1))) {
        AlarmPrompt(this, "Tip.Current window exits!");
        return;
    }
    policy.window = int16_t(index - 1);
    UpdateSelected(policy, ColWindow, QString::number(index));
}

void CAlarmLinkagePage::slot_presetChanged(int) {
    AlarmLinkPolicy policy;
    if (!SelectedPolicy(&policy))
        return;
    policy.preset = int16_t(m_spPreset->currentIndex());
    UpdateSelected(policy, ColPreset, PresetText(policy.preset));
}

// Runs at every keystroke, so typing 300 ignores 3, stores 30 and then stores 300.
void CAlarmLinkagePage::slot_stayTimeChanged(const QString& text) {
    AlarmLinkPolicy policy;
    bool number = false;
    const int seconds = text.toInt(&number);
    // A row takes only a stay the field allows (10 s to 12 h); a number on its way there (the 2 of
    // 20) is not stored.
    if (!number || seconds < kLeastStayTime || seconds > kMostStayTime || !SelectedPolicy(&policy))
        return;
    policy.stayTime = seconds;
    UpdateSelected(policy, ColStayTime, text);
}

// Choosing a decoder only clears the old link, because the old channel belonged to the old
// decoder. The new link is made when a channel is chosen, in slot_decoderChannelChanged.
void CAlarmLinkagePage::slot_decoderActived(int index) {
    AlarmLinkPolicy policy;
    if (index < 0 || !SelectedPolicy(&policy))
        return;
    policy.decoder = 0;
    policy.decoderChannel = -1;
    UpdateSelected(policy, ColDecoder, NoLinkText());
    m_tableAlarm->item(m_curRow, ColDecoder)->setData(kRowDataRole, qint64(0));
}

void CAlarmLinkagePage::slot_decoderChannelChanged(int index) {
    AlarmLinkPolicy policy;
    if (!SelectedPolicy(&policy))
        return;
    const int32_t decoderId = int32_t(m_cmbDecoder->currentData().toLongLong());
    DeviceRef decoder(decoderId != 0 ? DataCenter::GetInstance()->GetDevice(decoderId) : nullptr);
    if (index <= 0 || !decoder) {
        policy.decoder = 0;
        policy.decoderChannel = -1;
    } else {
        // Within an item a decoder channel may serve one policy only; on a clash the policy and
        // its row stay as they were.
        if (m_curItem->IsDecoderChannelUsedByOther(policy.deviceId, policy.channel, decoderId, int16_t(index - 1))) {
            AlarmPrompt(this, "Tip.The decorder channel is used!");
            return;
        }
        policy.decoder = decoderId;
        policy.decoderChannel = int16_t(index - 1);
    }
    UpdateSelected(policy, ColDecoder, DecoderLinkText(policy));
    m_tableAlarm->item(m_curRow, ColDecoder)->setData(kRowDataRole, qint64(policy.decoder));
}

// The entry for no link comes first, so a position above 0 is a real decoder; slot_CellClicked
// relies on that. Decoders without a device are left out, so each entry carries its id instead of
// being found by position.
void CAlarmLinkagePage::slot_updateDecoder() {
    m_cmbDecoder->clear();
    m_cmbDecoder->addItem(NoLinkText(), qint64(0));
    for (int id : DataCenter::GetInstance()->TvWallDecoders.keys()) {
        DeviceRef decoder(DataCenter::GetInstance()->GetDevice(id));
        if (decoder)
            m_cmbDecoder->addItem(DeviceTitleName(*decoder), qint64(id));
    }
}

void CAlarmLinkagePage::slot_decoderChanged(int index) {
    m_cmbDecoderChannel->clear();
    if (index < 0)
        return;
    m_cmbDecoderChannel->addItem(NoLinkText(), 0);
    DeviceRef decoder(DataCenter::GetInstance()->GetDevice(int32_t(m_cmbDecoder->itemData(index).toLongLong())));
    if (!decoder)
        return;
    // Entry n is channel n, stored as n - 1, since entry 0 means no link.
    for (int n = 1; n <= decoder->TotalChannel; ++n)
        m_cmbDecoderChannel->addItem(QStringLiteral("%1%2").arg(LanguageText("Alarm.Channel")).arg(n), 0);
}

void CAlarmLinkagePage::slot_DelbtnClicked() {
    int row = -1;
    // The row is looked up by its button, because rows shift as others are deleted and a number
    // fixed when the button was made would go stale.
    for (int r = 0; r < m_tableAlarm->rowCount() && row < 0; ++r)
        if (m_tableAlarm->cellWidget(r, ColDelete) == sender())
            row = r;
    if (row < 0)
        return;
    if (m_curItem) {
        const int32_t deviceId = int32_t(m_tableAlarm->item(row, ColDevice)->data(kRowDataRole).toLongLong());
        const int16_t channel = int16_t(m_tableAlarm->item(row, ColChannel)->text().toInt() - 1);
        m_curItem->RemovePolicy(deviceId, channel);
        m_tableAlarm->removeRow(row);
        // The rows below have moved up, so the old number could name another policy. With -1,
        // edits are ignored until a row is clicked.
        m_curRow = -1;
    }
    // Removing a row can make a neighbour current; this leaves none current, in line with
    // m_curRow.
    m_tableAlarm->setCurrentCell(-1, -1);
}
