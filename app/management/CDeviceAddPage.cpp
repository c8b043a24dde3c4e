/*
 * Runs the page with two device tables: the managed devices of the store, and the devices a
 * network search has found. A search empties the found list, and slot_searchResult then appends
 * the rows maker by maker and counts the answers until the search controls can come back. Found
 * rows that match a managed device are shown in red and cannot be ticked. The select-all box and
 * the maker radios set ticks on the found rows; they do not filter what is listed. Results of
 * changed device settings arrive on another thread and are handed to the GUI thread before a slot
 * sees them.
 */
#include "CDeviceAddPage.h"

#include "BusCodes.h"
#include "CDeviceAddPageForm.h"
#include "CEladticTitle.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CPictureButton.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "OrgRecord.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "ThreadHandOver.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

#include <cstring>

namespace {

constexpr int kColumns = CDeviceAddPage::kColumns;
constexpr int kIdRole = CDeviceAddPage::kIdRole;
constexpr int kAddressColumn = CDeviceAddPage::kAddressColumn;

// Titles as catalogue keys, with widths in pixels. The order must match the cells InsertDeviceRow
// fills, and the address must stay in kAddressColumn, where FacOfFoundRow reads it back.
const struct {
    const char* key;
    int width;
} kHeaders[kColumns] = {{"Dev.Device Name", 120}, {"Dev.Device Model", 100},
                        {"Dev.Device Type", 100}, {"Dev.Device Domain/IP/CloudID", 160},
                        {"Dev.Device Port", 75},  {"Dev.Device MACSerial", 150},
                        {"Dev.Group Name", 115}};

QString Text(const QString& key) {
    return CInitLanguage::GetInstance()->GetText(key);
}
QString Text(const char* key) {
    return Text(QLatin1String(key));
}

// The catalogue text of a maker, or "Dev.Lume" when the catalogue has no entry for it.
QString MakerText(int fac) {
    SdkInfo sdk;
    if (DataCenter::GetInstance()->GetSdkInfo(fac, &sdk) != 0)
        return Text("Dev.Lume");
    // The record holds a catalogue key, not the text to show, so it goes through the catalogue as
    // well.
    return Text(RecordText(sdk.info, sizeof sdk.info));
}

// Types count from 1: type 4 takes kTypes[3], "Dev.NVR". A type outside 1 to 5 is shown as
// "Dev.DVR".
QString TypeText(int type) {
    static const char* const kTypes[] = {"Dev.DVR", "Dev.IPC", "Dev.IPCQ5", "Dev.NVR", "Dev.HVR"};
    return Text(type >= 1 && type <= 5 ? kTypes[type - 1] : "Dev.DVR");
}

// The group's name, or an empty text when the store has no such group.
QString GroupName(int groupId) {
    OrgRecord group;
    if (DataCenter::GetInstance()->GetOrg(groupId, &group) != 0)
        return QString();
    return RecordText(group.OrgName, sizeof group.OrgName);
}

// Tells whether a row's tick may be changed: AppendSearchKind takes all flags from the rows of
// managed devices. A missing cell counts as not changeable.
bool HasFlags(const QTableWidgetItem* item) {
    return item && item->flags() != Qt::NoItemFlags;
}

// Inserts a row of a device: the name (the address when it has none), maker, type, address, port,
// MAC and group.
void InsertDeviceRow(QTableWidget* table, int row, const QString& name, const QString& address, int fac, int type,
                     int port, const QString& mac, const QString& group) {
    table->insertRow(row);
    const QString cells[kColumns] = {
        name.isEmpty() ? address : name, MakerText(fac), TypeText(type), address, QString::number(port), mac, group};
    // The table takes ownership of the items; they go when its contents are cleared.
    for (int column = 0; column < kColumns; ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

} // namespace

CDeviceAddPage::CDeviceAddPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<CDeviceAddPageForm>()) {
    ui->SetupUi(this);
    SetupTables();
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {{ui->labelup, "Dev.Managed devices"},
                 {ui->m_btnAdd, "Dev.Add"},
                 {ui->m_btnEdit, "Dev.Modify"},
                 {ui->m_btnDel, "Dev.Delete"},
                 {ui->labdown, "Dev.Devices in the net"},
                 {ui->m_btnsearch, "Dev.AutoSearch"},
                 {ui->m_btnadd_all, "Dev.Add"},
                 {ui->m_btnchgDevNet, "Dev.Modify"},
                 {ui->m_ckAll, "Dev.SelAll"}};
    // The list mixes labels and buttons. Whatever is not a QLabel is cast to a button unchecked,
    // so other kinds of widget must not be added here.
    for (const auto& t : texts) {
        if (auto* label = qobject_cast<QLabel*>(t.widget))
            label->setText(Text(t.key));
        else
            static_cast<QAbstractButton*>(t.widget)->setText(Text(t.key));
    }
    ui->m_btnSetIPC->setText(QStringLiteral("Dev.Modify IPC"));
    ui->m_senior->SetTitleText(Text("Dev.sort select"));
    ui->radio_All->setText(QStringLiteral("ALL"));
    ui->m_btnSetIPC->hide();
    ui->radios[1]->hide();

    SetupRadios();
    m_nCurFamily = kAllMakers;
    // Equal counts mean that no search is running, so SwitchPage leaves the search controls
    // enabled.
    m_nSearchTotal = m_nSearchDone = 0;
    m_nSelectedGroup = 0;
    ApplySkin();
    // Gives slot_SelectAll a checked radio from the start. Setting it from code emits no
    // buttonClicked, so slot_tabChange does not run.
    ui->radio_All->setChecked(true);
    ui->widget_radio->hide();

    connect(ui->m_btnadd_all, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_OnaddSelected);
    connect(ui->m_btnAdd, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_Onaddnew);
    connect(ui->m_btnDel, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_Ondel);
    connect(ui->m_btnEdit, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_Onedit);
    connect(ui->m_btnsearch, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_Onsearch);
    connect(ui->m_btnchgDevNet, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_ChangeDevNetInfo);
    connect(ui->m_btnSetIPC, &QAbstractButton::clicked, this, &CDeviceAddPage::slot_OnSetIPC);
    connect(ui->m_senior, &CEladticTitle::checked, ui->widget_radio, &QWidget::setVisible);
    connect(ui->m_tableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnListSelected);
    connect(ui->m_searchtableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnSearchItemSel);
    // Connected to clicked, not toggled: the setChecked calls in this class then change the box
    // without running slot_SelectAll over the rows.
    connect(ui->m_ckAll, &QCheckBox::clicked, this, &CDeviceAddPage::slot_SelectAll);
    connect(ui->m_searchtableWidget, &QTableWidget::itemDoubleClicked, this, &CDeviceAddPage::slot_SearchItemDbClicked);
    connect(ui->m_tableWidget, &QTableWidget::itemDoubleClicked, this, &CDeviceAddPage::slot_ItemDbClicked);

    // The result signals are emitted on the poll thread; their slots run later on the GUI thread,
    // handed over with everything the signal carries.
    RegisterDeviceNetworkRecords();
    m_resultHandOver = std::make_unique<ThreadHandOver>();
    // The direct connection runs the lambda on the emitting thread, where it does no more than
    // copy the arguments and post the call. The copies are the lambda's own, so nothing of the
    // emitter is needed later.
    connect(
        this, &CDeviceAddPage::sig_ChangeDevInfoResult, this,
        [this](int result, LOGININFO login, RQ_NET_CONFIGURE network) {
            m_resultHandOver->Post([this, result, login, network] { slot_ChangeDevInfoResult(result, login, network); });
        },
        Qt::DirectConnection);
    // Here the network record travels as a pointer, so the posted call carries the address alone
    // and the record has to live until the slot has run.
    connect(
        this, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, this,
        [this](int result, LOGININFO login, RQ_CONFIG_NET_COMMON* network) {
            m_resultHandOver->Post(
                [this, result, login, network] { slot_ChangeOverNetDevInfoResult(result, login, network); });
        },
        Qt::DirectConnection);
}

CDeviceAddPage::~CDeviceAddPage() {
    // Done in the destructor's body, while the members, the form included, still exist.
    StopReaddressing();
}

void CDeviceAddPage::SetupTables() {
    // Both tables get the same columns, which lets InsertDeviceRow fill either of them.
    for (QTableWidget* table : {ui->m_tableWidget, ui->m_searchtableWidget}) {
        table->setColumnCount(kColumns);
        QStringList headers;
        for (int column = 0; column < kColumns; ++column) {
            headers << Text(kHeaders[column].key);
            table->setColumnWidth(column, kHeaders[column].width);
        }
        table->setHorizontalHeaderLabels(headers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // The cells have to stay as they were filled, since FacOfFoundRow looks a device up by its
        // address text. Check boxes can still be clicked.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setFocusPolicy(Qt::NoFocus);
        table->horizontalHeader()->setHighlightSections(false);
        table->horizontalHeader()->setMinimumSectionSize(27);
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->setDefaultSectionSize(25);
    }
    ui->m_tableWidget->setAlternatingRowColors(true);
}

void CDeviceAddPage::SetupRadios() {
    // Start with "ALL" alone; the loop below brings back a radio for each maker the store lists
    // and kRadios knows. A maker without an entry in kRadios gets none.
    for (QRadioButton* radio : ui->radios)
        if (radio != ui->radio_All)
            radio->hide();
    m_radioGroup = new QButtonGroup(this);
    DataCenter* store = DataCenter::GetInstance();
    SdkInfo sdk;
    // The store's first and next calls return 0 while they deliver a record; anything else ends
    // the walk.
    for (int more = store->GetFirstSdkInfo(&sdk); more == 0; more = store->GetNextSdkInfo(&sdk)) {
        for (int i = 0; i < CDeviceAddPageForm::kRadioCount - 1; ++i) {
            if (CDeviceAddPageForm::kRadios[i].fac != sdk.fac)
                continue;
            ui->radios[i]->show();
            m_radioGroup->addButton(ui->radios[i]);
            ui->radios[i]->setText(Text(RecordText(sdk.info, sizeof sdk.info)));
        }
    }
    m_radioGroup->addButton(ui->radio_All);
    // QOverload picks the signal that passes the button rather than its id.
    connect(m_radioGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CDeviceAddPage::slot_tabChange);
}

void CDeviceAddPage::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    const QString border = state->GetBorderColorText();
    const QString background =
        state->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), QStringLiteral("OEMStyle.conf"));
    // The object name in the selector keeps the border off the child widgets. Both texts go in
    // with one arg call, so a percent sign in the first is not taken for a placeholder of the
    // second.
    ui->widget_2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border:1px solid %1;border-radius:3px;%2}").arg(border, background));
    // The found-device filters sit on the dark panel: their texts are drawn light.
    ui->m_btnWidget->setStyleSheet(
        QStringLiteral("QWidget#m_btnWidget{border:1px solid %1;border-radius:3px;%2}"
                       "QCheckBox,QRadioButton{color:#e6e6e6;}QCheckBox:disabled,QRadioButton:disabled{color:#9aa0a8;}")
            .arg(border, background));
    const QString title =
        state->GetStyleValue(QStringLiteral("/MultiView/TITLE_POPBKGround"), QStringLiteral("OEMStyle.conf"));
    ui->labelup->setStyleSheet(title);
    ui->labdown->setStyleSheet(title);
    for (CPictureButton* button : {ui->m_btnAdd, ui->m_btnEdit, ui->m_btnDel, ui->m_btnsearch, ui->m_btnadd_all,
                                   ui->m_btnchgDevNet, ui->m_btnSetIPC})
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
}

void CDeviceAddPage::SwitchPage(int index) {
    ui->m_btnDel->setVisible(index != 1);
    ui->m_btnEdit->setVisible(index != 1);
    if (index != 0)
        return;
    FillManagedTable();
    // -1 rebuilds the found list, so devices added or removed since are marked by what the store
    // holds now.
    ShowSearchResults(-1);
    // With 3 answers announced and 2 in, the controls stay off until slot_searchResult counts the
    // third.
    SetSearchControlsEnabled(m_nSearchDone == m_nSearchTotal);
}

void CDeviceAddPage::SetSearchControlsEnabled(bool enabled) {
    ui->m_btnsearch->SetEnabled(enabled);
    ui->widget_radio->setEnabled(enabled);
    ui->m_ckAll->setEnabled(enabled);
}

// Refills the managed table alone. Found rows keep the group name they were given until they are
// listed again.
void CDeviceAddPage::slot_selOrg(ulong groupId) {
    m_nSelectedGroup = uint32_t(groupId);
    FillManagedTable();
}

void CDeviceAddPage::FillManagedTable() {
    ui->m_tableWidget->clearContents();
    ui->m_tableWidget->setRowCount(0);
    int row = 0;
    // Group 0 stands for no selection: the devices of the whole store are listed, in the store's
    // order.
    if (m_nSelectedGroup != 0) {
        FillManagedTableOfGroup(row, m_nSelectedGroup);
        return;
    }
    DataCenter* store = DataCenter::GetInstance();
    for (DEVICE_INFO* device = store->GetFirstDevice(); device; device = store->GetNextDevice()) {
        OrgRecord group;
        // A device whose group the store does not know is left out, but it still has to be
        // released below.
        if (store->GetOrg(device->OrgID, &group) == 0)
            AddManagedRow(row++, *device, RecordText(group.OrgName, sizeof group.OrgName));
        DataCenter::ReleaseDevice(device);
    }
}

// Lists the group's own devices, then those of its child groups, depth first. The row is passed by
// reference so that the numbering runs on: two devices here take rows 0 and 1, and the first
// child's device takes row 2. An unknown group adds nothing. The recursion relies on the groups
// forming a tree.
void CDeviceAddPage::FillManagedTableOfGroup(int& row, uint32_t groupId) {
    DataCenter* store = DataCenter::GetInstance();
    OrgRecord group;
    if (store->GetOrg(int(groupId), &group) != 0)
        return;
    const QString name = RecordText(group.OrgName, sizeof group.OrgName);
    QList<int> ids;
    store->GetDeviceIdsOfOrg(int(groupId), &ids);
    for (int id : qAsConst(ids)) {
        // An id for which the store returns no device is skipped without using up a row.
        if (DEVICE_INFO* device = store->GetDevice(id)) {
            AddManagedRow(row++, *device, name);
            DataCenter::ReleaseDevice(device);
        }
    }
    for (int32_t child : qAsConst(group.Children))
        FillManagedTableOfGroup(row, uint32_t(child));
}

void CDeviceAddPage::AddManagedRow(int row, const DEVICE_INFO& device, const QString& groupName) {
    InsertDeviceRow(ui->m_tableWidget, row, RecordText(device.DevName, sizeof device.DevName),
                    RecordText(device.Adress, sizeof device.Adress), device.DevFac, device.DevType, device.Port,
                    RecordText(device.MAC, sizeof device.MAC), groupName);
    // The device's id is kept in the name cell under kIdRole, because none of the shown texts
    // contains it.
    ui->m_tableWidget->item(row, 0)->setData(kIdRole, qint64(device.ID));
}

void CDeviceAddPage::ShowSearchResults(int kind) {
    // -1 empties the table and lists the makers below kAllMakers in order; a kind from 0 to
    // kAllMakers adds its answers to what is there. Other values do nothing.
    if (kind == -1) {
        ui->m_searchtableWidget->clearContents();
        ui->m_searchtableWidget->setRowCount(0);
        for (int fac = 0; fac < kAllMakers; ++fac)
            AppendSearchKind(fac);
    } else if (kind >= 0 && kind <= kAllMakers) {
        AppendSearchKind(kind);
    }
}

// Adds below the rows already present and does not look for duplicates, so the table has to be
// emptied before a kind is listed again, as ShowSearchResults(-1) and slot_Onsearch do.
void CDeviceAddPage::AppendSearchKind(int kind) {
    DataCenter* store = DataCenter::GetInstance();
    const QString defaultGroup = GroupName(int(m_nSelectedGroup));
    // New rows take over the select-all box as it stands now.
    const Qt::CheckState ticked = ui->m_ckAll->checkState();
    QTableWidget* table = ui->m_searchtableWidget;
    int row = table->rowCount();
    DeviceSearchResult answer;
    for (int more = store->GetFirstSearchResult(&answer, kind); more == 0;
         more = store->GetNextSearchResult(&answer, kind), ++row) {
        const QString address = RecordText(answer.address, sizeof answer.address);
        QString group = defaultGroup;
        bool managed = false;
        // A found device counts as managed when the store has one under the same address and port,
        // joined by a colon: "cam1" and 80 are looked up as "cam1:80".
        if (DEVICE_INFO* device = store->GetDeviceByAddress(QStringLiteral("%1:%2").arg(address).arg(answer.port))) {
            managed = true;
            // A managed device shows the name of its own group. Without a group, or with one the
            // store does not know, it keeps the name of the selected group.
            if (device->OrgID != 0) {
                OrgRecord org;
                if (store->GetOrg(device->OrgID, &org) == 0)
                    group = RecordText(org.OrgName, sizeof org.OrgName);
            }
            DataCenter::ReleaseDevice(device);
        }
        InsertDeviceRow(table, row, RecordText(answer.name, sizeof answer.name), address, answer.fac, answer.deviceKind,
                        answer.port, RecordText(answer.mac, sizeof answer.mac), group);
        if (managed) {
            for (int column = 0; column < kColumns; ++column) {
                QTableWidgetItem* item = table->item(row, column);
                item->setForeground(QColor(255, 0, 0));
                item->setFlags(Qt::NoItemFlags);
            }
            // Giving the cell a check state is what makes its box appear; without flags the
            // operator cannot tick it.
            table->item(row, 0)->setCheckState(Qt::Unchecked);
        } else {
            table->item(row, 0)->setCheckState(ticked);
        }
    }
}

void CDeviceAddPage::slot_Onsearch() {
    m_nSearchTotal = 0;
    m_nSearchDone = 0;
    // slot_searchResult turns them on again, either at once when no answers are to come or after
    // the last one announced.
    SetSearchControlsEnabled(false);
    CommandMessage notify{};
    notify.code = kCodeSearchLan;
    notify.kind = kMessageNotify;
    CMainWidget::PostRequest(&notify);
    DataCenter::GetInstance()->ClearSearchResults();
    ui->m_searchtableWidget->clearContents();
    ui->m_searchtableWidget->setRowCount(0);
    // AppendSearchKind copies this box to new rows, so the devices of the new search start
    // unticked.
    ui->m_ckAll->setChecked(false);
}

void CDeviceAddPage::slot_searchResult(int result, int count, int fac) {
    // A call with fac -1 announces how many answers will follow; the other calls are one maker's
    // answer each. After a count of 3, the third answer brings m_nSearchDone to 3 and enables the
    // controls. A count of 0 or less means nothing will follow, so they are enabled at once.
    if (fac == -1) {
        if (count > 0) {
            m_nSearchTotal = count;
            m_nSearchDone = 0;
        } else {
            SetSearchControlsEnabled(true);
        }
        return;
    }
    if (result >= 0)
        ShowSearchResults(fac);
    // A failed answer adds no rows but is counted too; otherwise the counts would not meet and the
    // controls would stay off.
    ++m_nSearchDone;
    if (m_nSearchDone == m_nSearchTotal)
        SetSearchControlsEnabled(true);
}

// Relies on ui->radios and kRadios having the same order, as SetupRadios does. A button that is
// not among the radios gives -1.
int CDeviceAddPage::FacOfRadio(const QAbstractButton* radio) const {
    for (int i = 0; i < CDeviceAddPageForm::kRadioCount; ++i)
        if (ui->radios[i] == radio)
            return CDeviceAddPageForm::kRadios[i].fac;
    return -1;
}

// The row shows the maker as translated text and not as a number, so the number is fetched again
// from the search answers by the row's address. The result is -1 when the row has no address cell
// or the store finds no match.
int CDeviceAddPage::FacOfFoundRow(int row) const {
    const QTableWidgetItem* cell = ui->m_searchtableWidget->item(row, kAddressColumn);
    if (!cell)
        return -1;
    DEVICE_INFO device;
    std::strncpy(device.Adress, cell->text().toUtf8().constData(), sizeof device.Adress - 1);
    if (DataCenter::GetInstance()->FillDeviceFromSearch(&device) != 0)
        return -1;
    return device.DevFac;
}

void CDeviceAddPage::slot_tabChange(QAbstractButton* radio) {
    // With select-all off, choosing a maker changes nothing; the ticks the operator set by hand
    // stay.
    if (ui->m_ckAll->isChecked())
        CheckRowsOfFamily(FacOfRadio(radio));
}

void CDeviceAddPage::slot_SelectAll(bool checked) {
    // Unticking clears the tickable rows of every maker, whichever radio is chosen; ticking
    // follows the radio.
    if (!checked) {
        CheckTickableRows(false);
        return;
    }
    if (QAbstractButton* radio = m_radioGroup->checkedButton())
        CheckRowsOfFamily(FacOfRadio(radio));
}

void CDeviceAddPage::CheckTickableRows(bool checked) {
    QTableWidget* table = ui->m_searchtableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* first = table->item(row, 0);
        if (HasFlags(first))
            first->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CDeviceAddPage::CheckRowsOfFamily(int fac) {
    m_nCurFamily = fac;
    if (fac == kAllMakers) {
        CheckTickableRows(true);
        return;
    }
    QTableWidget* table = ui->m_searchtableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* first = table->item(row, 0);
        const int rowFac = FacOfFoundRow(row);
        // Rows of other makers lose their tick: for maker 10, rows of maker 10 are ticked and rows
        // of maker 0 are unticked. A row whose maker cannot be found keeps the state it has.
        if (rowFac >= 0 && HasFlags(first))
            first->setCheckState(rowFac == fac ? Qt::Checked : Qt::Unchecked);
    }
}

void CDeviceAddPage::slot_OnListSelected(int row, int column) {
    QTableWidget* table = ui->m_tableWidget;
    QTableWidgetItem* first = table->item(row, 0);
    if (column != 0 || !HasFlags(first))
        return;
    if (first->checkState() != Qt::Checked) {
        ui->m_ckAll->setChecked(false);
        return;
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, 0);
        if (HasFlags(item) && item->checkState() != Qt::Checked)
            return;
    }
    ui->m_ckAll->setChecked(true);
}

void CDeviceAddPage::slot_OnSearchItemSel(int row, int /*column*/) {
    const int fac = FacOfFoundRow(row);
    // The network settings can be changed for makers 0 and 10; a row of maker 3 disables the
    // button. When the maker is unknown, the button stays as it was.
    if (fac >= 0)
        ui->m_btnchgDevNet->SetEnabled(fac == 0 || fac == 10);
}

// A double click on a managed device does the same as the modify button.
void CDeviceAddPage::slot_ItemDbClicked(QTableWidgetItem* /*item*/) {
    slot_Onedit();
}

// The settings and the login are taken from the request, where they lie as raw bytes in text and
// text2; the response supplies the result code alone. Whoever fills the request must use these
// same two structures, as the sizes copied are theirs.
void CDeviceAddPage::EmitChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    LOGININFO login;
    RQ_NET_CONFIGURE network{};
    std::memcpy(&network, request.text, sizeof network);
    std::memcpy(&login, request.text2, sizeof login);
    emit sig_ChangeDevInfoResult(response.result, login, network);
}

void CDeviceAddPage::EmitChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    LOGININFO login;
    // Allocated because the signal carries a pointer and the slot runs later, when a local record
    // would be gone.
    auto* network = new RQ_CONFIG_NET_COMMON;
    std::memcpy(network, request.text, sizeof *network);
    std::memcpy(&login, request.text2, sizeof login);
    // The slot owns the copy.
    emit sig_ChangeOverNetDevInfoResult(response.result, login, network);
}
