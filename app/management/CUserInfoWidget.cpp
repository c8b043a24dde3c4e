/*
 * Shows one user account as a title block above a device table and writes the account back to
 * disk. The constructor builds the widgets and hands both parts to the elastic panel. ShowUserInfo
 * then copies m_card into the labels and walks the device document, looking up each ID in
 * DataCenter to fill a row. m_ids mirrors the table rows, and AddDeviceRow and RemoveDeviceRow
 * keep the two in step. Saving runs the other way: SaveCard writes m_card, while SaveDeviceFile
 * rebuilds the document from m_ids. SetUserCard leaves the display alone, so ShowUserInfo, or a
 * call that ends in it, has to follow.
 */
#include "CUserInfoWidget.h"

#include "AppPaths.h"
#include "CElasticWnd.h"
#include "CInitLanguage.h"
#include "CPersonnelManagePage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "FormWidgets.h"
#include "IniFileUpdate.h"
#include "PrivateFiles.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "XMLDeviceInfo.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The index is the bit number in UserPower: PowerText shows entry i when bit i is set. Reordering
// the entries would put the wrong names on stored rights, and the length must match the loop
// there.
const char* const kPowerKeys[8] = {"User.MonitorPlan",   "User.Playback",      "User.PTZCtrl",    "User.BackUp",
                                   "User.Device Manage", "User.Decode Manage", "User.Alarm Link", "User.E-map"};
const char kCaptionStyle[] = "color:rgb(175, 175, 175)";
// The values stand on the card's dark background.
const char kValueStyle[] = "color:rgb(240, 240, 240)";

} // namespace

// BuildForm has to run before SetTexts and the panel calls, which use the widgets it creates
// without null checks. The document starts as an empty object, so a card without a file can be
// shown and saved through the same paths.
CUserInfoWidget::CUserInfoWidget(bool fixedOpen, QWidget* parent)
    : QFrame(parent), m_fixedOpen(fixedOpen), m_document(std::make_shared<XMLDeviceInfo>()) {
    setObjectName(QStringLiteral("CUserInfoWidget"));
    BuildForm();
    RuntimeState* state = RuntimeState::GetInstance();
    // Chosen by class: the page renames its edit card, and the card must stay dark under its
    // light captions and values.
    setStyleSheet(QStringLiteral(".CUserInfoWidget{border:1px solid %1;border-radius:6px;%2}")
                      .arg(state->GetBorderColorText(), state->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"),
                                                                             QStringLiteral("OEMStyle.conf"))));
    SetTexts();
    m_panel->SetTitleWidget(m_baseInfoWidget, false);
    m_panel->SetWidget(m_tableDevice);
    m_panel->SetSpacing(6);
    m_panel->SetMargin(0);
    m_panel->SetExpanded(false);
    if (m_fixedOpen) {
        m_panel->SetExpanded(true);
        m_panel->SetFixedExpanded(true);
    }
    // Connected after the SetExpanded calls above, so nothing the panel emits during setup reaches
    // the page.
    connect(m_panel, &CElasticWnd::sig_activeWidget, this, &CUserInfoWidget::slot_activeWidget);
}

CUserInfoWidget::~CUserInfoWidget() = default;

void CUserInfoWidget::BuildForm() {
    auto* layout = NamedLayout<QVBoxLayout>(this, "cardLayout");
    layout->setContentsMargins(1, 1, 1, 1);
    m_panel = Named<CElasticWnd>(this, "m_panel");
    layout->addWidget(m_panel);

    m_baseInfoWidget = Named<QWidget>(this, "m_baseInfoWidget");
    // The minimum equals the fixed 67 pixel side of the picture label, so the title block cannot
    // shrink below the picture.
    m_baseInfoWidget->setMinimumHeight(67);
    m_baseInfoWidget->setMaximumHeight(76);
    auto* title = NamedLayout<QHBoxLayout>(m_baseInfoWidget, "titleLayout");
    title->setContentsMargins(0, 0, 0, 0);
    m_lbPicture = Named<QLabel>(m_baseInfoWidget, "m_lbPicture");
    m_lbPicture->setFixedSize(67, 67);
    m_lbPicture->setStyleSheet(QStringLiteral("border:3px solid gray"));
    title->addWidget(m_lbPicture);
    // Created without a parent because addLayout makes it a child of the title layout.
    auto* grid = NamedLayout<QGridLayout>(static_cast<QWidget*>(nullptr), "valueGrid");
    title->addLayout(grid, 1);
    struct Pair {
        QLabel** caption;
        QLabel** value;
        const char* captionName;
        const char* valueName;
    };
    // Holds the addresses of the member pointers, so the loop can both create the labels and store
    // them in their members.
    const Pair pairs[4] = {{&m_lbUserName1, &m_lbUserName, "m_lbUserName1", "m_lbUserName"},
                           {&m_lbNameType1, &m_lbNameType, "m_lbNameType1", "m_lbNameType"},
                           {&m_lbPhone1, &m_lbPhone, "m_lbPhone1", "m_lbPhone"},
                           {&m_lbPower1, &m_lbPower, "m_lbPower1", "m_lbPower"}};
    // The values are forced to plain text because a QLabel otherwise detects markup by itself, and
    // a user name or phone containing tags would be rendered as rich text.
    for (int i = 0; i < 4; ++i) {
        *pairs[i].caption = Named<QLabel>(m_baseInfoWidget, pairs[i].captionName);
        (*pairs[i].caption)->setStyleSheet(QLatin1String(kCaptionStyle));
        *pairs[i].value = Named<QLabel>(m_baseInfoWidget, pairs[i].valueName);
        (*pairs[i].value)->setStyleSheet(QLatin1String(kValueStyle));
        (*pairs[i].value)->setTextFormat(Qt::PlainText);
        // Two caption and value pairs share a grid row. For i = 3 the caption lands in row 1,
        // column 2 and the value in row 1, column 3.
        grid->addWidget(*pairs[i].caption, i / 2, (i % 2) * 2);
        grid->addWidget(*pairs[i].value, i / 2, (i % 2) * 2 + 1);
    }
    m_lbPhone->setMinimumWidth(65);
    m_lbPower->setWordWrap(true);
    m_lbPower->setMaximumHeight(76);

    m_tableDevice = Named<QTableWidget>(this, "m_tableDevice");
    m_tableDevice->setColumnCount(4);
    m_tableDevice->setColumnWidth(0, 100);
    m_tableDevice->setColumnWidth(1, 250);
    m_tableDevice->setColumnWidth(2, 250);
    m_tableDevice->horizontalHeader()->setStretchLastSection(true);
    m_tableDevice->setAlternatingRowColors(true);
    m_tableDevice->verticalHeader()->setDefaultSectionSize(22);
    m_tableDevice->verticalHeader()->hide();
    m_tableDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CUserInfoWidget::SetTexts() {
    m_lbUserName1->setText(LanguageText("User.UserName"));
    m_lbNameType1->setText(LanguageText("User.Type"));
    m_lbPhone1->setText(LanguageText("User.Phone"));
    m_lbPower1->setText(LanguageText("User.Powers"));
    // Labels are applied only to columns that exist, so BuildForm must have set the column count
    // to 4 by now.
    m_tableDevice->setHorizontalHeaderLabels({LanguageText("User.DeviceID"), LanguageText("User.Device Name"),
                                              LanguageText("User.Device Ip"), LanguageText("User.Device Port")});
}

void CUserInfoWidget::SetOwnerPage(CPersonnelManagePage* page) {
    // Setting the same page again must not connect again, or each click would call the page's slot
    // twice.
    if (page == m_page)
        return;
    m_page = page;
    if (page)
        connect(this, &CUserInfoWidget::sig_activeWidger, page, &CPersonnelManagePage::slot_activeWidger);
}

// Turns the panel's signal into one that carries the card, so a page holding several cards knows
// which one was clicked.
void CUserInfoWidget::slot_activeWidget() {
    emit sig_activeWidger(this);
}

void CUserInfoWidget::SetExpanded(bool expanded) {
    m_panel->SetExpanded(expanded);
}

bool CUserInfoWidget::IsExpanded() const {
    return m_panel->IsExpanded();
}

void CUserInfoWidget::SetUserCard(const UserCardDocument& card) {
    m_card.CopyFrom(&card);
}

// The separator goes before each right and depends on its bit number: a comma before bit 4, where
// the second half of the rights starts, and a space before the others except bit 0. With UserPower
// 0x13 (bits 0, 1 and 4) the texts join as "MonitorPlan Playback,Device Manage". Bits above 7 are
// ignored.
QString CUserInfoWidget::PowerText() const {
    QString text;
    for (int bit = 0; bit < 8; ++bit) {
        if (!((uint32_t(m_card.UserPower) >> bit) & 1u))
            continue;
        if (bit == 4)
            text += QLatin1Char(',');
        else if (bit != 0)
            text += QLatin1Char(' ');
        text += LanguageText(kPowerKeys[bit]);
    }
    return text;
}

void CUserInfoWidget::ShowUserInfo() {
    // Cleared together with the rows: AddDeviceRow skips an ID still in m_ids, so emptying only
    // the table would leave it empty.
    m_ids.clear();
    m_tableDevice->setRowCount(0);
    m_lbUserName->setText(QString::fromUtf8(m_card.UserName));
    m_lbPhone->setText(QString::fromUtf8(m_card.UserPhone));
    // A type other than 0 or 1 has no text and leaves the label blank.
    const char* type = m_card.UserType == 0   ? "User.Normal user"
                       : m_card.UserType == 1 ? "User.System manager"
                                              : nullptr;
    m_lbNameType->setText(type ? LanguageText(type) : QString());
    // A missing or unreadable file gives a null pixmap. The label is then cleared, so the picture
    // of a previously shown account does not stay.
    const QPixmap picture(QString::fromUtf8(m_card.PicturePath));
    if (picture.isNull())
        m_lbPicture->clear();
    else
        m_lbPicture->setPixmap(picture.scaled(m_lbPicture->size(), Qt::IgnoreAspectRatio));
    m_lbPower->setText(PowerText());
    if (!m_document)
        return;
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO entry;
    // Both calls answer 0 while they deliver an entry. Only its ID is used; name, address and port
    // come from the data store, and an ID without a record there gets no row.
    for (int found = m_document->GetFirstDevice(&entry); found == 0; found = m_document->GetNextDevice(&entry)) {
        if (const DeviceRef device{store->GetDevice(entry.ID)})
            AddDeviceRow(*device);
        // Reset so that no value of the previous device carries over into the next read.
        entry = DEVICE_INFO();
    }
}

void CUserInfoWidget::LoadDeviceFile(const QString& path) {
    ReloadDeviceFile(path);
    ShowUserInfo();
}

void CUserInfoWidget::ReloadDeviceFile(const QString& path) {
    // A new object replaces the old one instead of being loaded over it, so another card sharing
    // the old document keeps its content.
    m_document = std::make_shared<XMLDeviceInfo>();
    m_document->LoadFile(path.toUtf8().constData());
}

void CUserInfoWidget::SetDeviceDocument(std::shared_ptr<XMLDeviceInfo> document) {
    m_document = document ? std::move(document) : std::make_shared<XMLDeviceInfo>();
    ShowUserInfo();
}

void CUserInfoWidget::AddDeviceRow(const DEVICE_INFO& device) {
    // An ID is shown once; a repeated one is ignored.
    if (m_ids.contains(device.ID))
        return;
    m_ids.insert(device.ID, device.ID);
    // Column 0 must hold the plain decimal ID, because RemoveDeviceRow finds the row by parsing
    // that text.
    const int row = m_tableDevice->rowCount();
    m_tableDevice->insertRow(row);
    const QString texts[4] = {QString::number(device.ID), DeviceTitleName(device),
                              RecordText(device.Adress, sizeof device.Adress), QString::number(device.Port)};
    for (int column = 0; column < 4; ++column)
        m_tableDevice->setItem(row, column, new QTableWidgetItem(texts[column]));
}

void CUserInfoWidget::RemoveDeviceRow(long deviceId) {
    for (int row = 0; row < m_tableDevice->rowCount(); ++row) {
        const QTableWidgetItem* item = m_tableDevice->item(row, 0);
        bool ok = false;
        // toLong answers 0 for text it cannot parse, so without the ok test an unreadable cell
        // would match device ID 0. Returning after the first hit is enough, since m_ids keeps IDs
        // unique.
        if (item && item->text().toLong(&ok) == deviceId && ok) {
            m_tableDevice->removeRow(row);
            m_ids.remove(deviceId);
            return;
        }
    }
}

void CUserInfoWidget::slot_SingleDevice(long deviceId, bool remove) {
    if (remove) {
        m_card.RemoveDevice(int32_t(deviceId));
        RemoveDeviceRow(deviceId);
        return;
    }
    if (const DeviceRef device{DataCenter::GetInstance()->GetDevice(int(deviceId))})
        AddDeviceRow(*device);
}

// The name becomes part of a path, so it is checked first. Both save methods take the empty result
// as a refusal and write nothing.
QString CUserInfoWidget::UserFolderFor(const QByteArray& name) {
    const QString text = QString::fromUtf8(name);
    if (!DataCenter::IsValidUserName(text))
        return QString();
    return AppPaths::ProgramFolder() + QStringLiteral("/../User/") + text;
}

bool CUserInfoWidget::SaveCard() {
    const QString folder = UserFolderFor(m_card.UserName);
    if (folder.isEmpty() || !PrivateFiles::MakeFolder(folder))
        return false;
    bool saved = m_card.SaveFile((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()) == 0;
    if (m_card.UserType != 1)
        return saved;
    const QString global = AppPaths::GlobalUserFolder();
    if (global.isEmpty())
        return saved;
    const QString config = global + QStringLiteral("/Config.ini");
    // A password the operator chose not to remember is never put on disk.
    if (!QSettings(config, QSettings::IniFormat).value(QStringLiteral("Login/RemeberPW"), false).toBool())
        return saved;
    IniFileUpdate update(config);
    update.Settings().setValue(QStringLiteral("Login/PW"), QString::fromLatin1(m_card.UserPassword));
    // Commit stands first so that it runs even when userinfo.xml failed; the result is true only
    // if both writes succeeded.
    return update.Commit() && saved;
}

bool CUserInfoWidget::SaveDeviceFile(bool newUser) {
    QString path;
    // This check precedes the system manager exit below, so a new manager with a refused name gets
    // false rather than true.
    if (newUser) {
        const QString folder = UserFolderFor(m_card.UserName);
        if (folder.isEmpty())
            return false;
        path = folder + QStringLiteral("/data.xml");
    }
    // A system manager's data.xml holds the full device and group records the data store keeps;
    // the card's id list would replace them.
    if (m_card.UserType == 1)
        return true;
    if (!m_document)
        m_document = std::make_shared<XMLDeviceInfo>();
    // Rebuilt from the table, so the document ends up with just the shown IDs in ascending order:
    // rows 7 and 3 are added as 3, then 7. A card sharing this document sees the change at its
    // next ShowUserInfo.
    m_document->Clear();
    for (long id : m_ids.keys()) {
        DEVICE_INFO entry;
        entry.ID = int32_t(id);
        m_document->AddDevice(&entry);
    }
    if (newUser)
        m_document->SetPath(path.toUtf8().constData());
    const int result = m_document->SaveFile();
    // An empty table without a document has nothing to write (-101: no document was made).
    return result == 0 || (result == -101 && m_ids.isEmpty());
}
