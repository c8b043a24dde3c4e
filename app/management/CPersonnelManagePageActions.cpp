// What the users page does: loading the accounts, adding, editing and deleting them, the
// device-rights tree and the picture chooser.
#include "AppPaths.h"
#include "CAlarmNoticeWidget.h"
#include "CInitLanguage.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "DataCenter.h"
#include "MainWindowLink.h"
#include "OperationLogPost.h"
#include "PasswordCipher.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"
#include "XMLDeviceInfo.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstring>

namespace {
// LoadUsers compares this with the signed-in name exactly, so letter case counts there, while
// DeletableFolder ignores case and so also protects a name such as Admin.
const char kAdminName[] = "admin";
// A user name's UTF-8 form holds at most this many bytes.
constexpr int kNameBytes = 63;
// The card's picture, name, password and phone fields hold 255 bytes and their terminator.
constexpr int kFieldBytes = 255;

CPersonnelManagePage::PictureChooser& Chooser() {
    static CPersonnelManagePage::PictureChooser chooser;
    return chooser;
}

// The stored form of a typed password; empty when it cannot be made.
QByteArray StoredPassword(const QString& typed) {
    char stored[256] = {};
    const QByteArray plain = typed.toUtf8();
    const bool made = EncryptPassword(plain.constData(), stored, sizeof stored);
    const QByteArray result = made ? QByteArray(stored) : QByteArray();
    std::memset(stored, 0, sizeof stored);
    return result;
}
} // namespace

void CPersonnelManagePage::SetPictureChooser(PictureChooser chooser) {
    Chooser() = std::move(chooser);
}

QList<CUserInfoWidget*> CPersonnelManagePage::Cards() const {
    QList<CUserInfoWidget*> cards;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* card = qobject_cast<CUserInfoWidget*>(m_listLayout->itemAt(i)->widget()))
            cards << card;
    }
    return cards;
}

// The suffix is joined on after translation, so a user name in it is not looked up as a text key.
// The dialog's result goes back unchanged; slot_OnBtdDel takes 1 as the user's consent.
int CPersonnelManagePage::Prompt(const char* key, bool withCancel, const QString& suffix) {
    TipsDlg tip(this);
    return tip.ShowTip(LanguageText(key) + suffix, LanguageText("System.Prompt"), !withCancel, 0);
}

void CPersonnelManagePage::RefreshOperatorList() {
    QObject* window = MainWindowLink::Window();
    if (auto* panel = window ? window->findChild<CAlarmNoticeWidget*>() : nullptr)
        panel->FillUserList();
}

void CPersonnelManagePage::LoadUsers() {
    DataCenter* store = DataCenter::GetInstance();
    const QString current = store->GetCurrentUserName();
    const QString users = AppPaths::GlobalUserFolder();
    if (users.isEmpty()) {
        Prompt("Tip.Can't find the user!");
        return;
    }
    if (current != QLatin1String(kAdminName))
        return;
    UserListDocument* list = store->GetUserList();
    UserListEntry entry;
    bool erase = false;
    bool erased = false;
    // erase describes the entry just visited and is handed over on the step to the next one, which
    // is why the loop body may leave early after setting it. An entry whose folder has no
    // userinfo.xml gets no card.
    for (int found = list->GetFirstUser(&entry); found == 0; found = list->GetNextUser(&entry, erase)) {
        const QString dir = users + QLatin1Char('/') + QString::fromUtf8(entry.UserName);
        erase = !QFileInfo::exists(dir + QStringLiteral("/userinfo.xml"));
        erased = erased || erase;
        if (erase)
            continue;
        auto* card = new CUserInfoWidget(false, m_listWidget);
        // A card whose file could not be read is still listed, but marked as not loaded, and
        // DeletableFolder then refuses to remove anything for it.
        card->SetCardLoaded(card->UserCard().LoadFile((dir + QStringLiteral("/userinfo.xml")).toUtf8().constData()) ==
                            0);
        card->LoadDeviceFile(dir + QStringLiteral("/data.xml"));
        AddUserCard(card);
        card->ReloadDeviceFile(dir + QStringLiteral("/data.xml"));
    }
    if (erased && store->SaveUserList() != 0)
        Prompt("Tip.Save failed!");
}

// Index 0 puts the new card on top, so accounts loaded in the order A, B, C are shown as C, B, A.
void CPersonnelManagePage::AddUserCard(CUserInfoWidget* card) {
    card->SetOwnerPage(this);
    m_listLayout->insertWidget(0, card);
}

// Keeps at most one card active, the one that edit and delete work on. Choosing the active card
// again leaves none active; choosing another collapses the former one before the pointer moves on.
void CPersonnelManagePage::slot_activeWidger(CUserInfoWidget* card) {
    if (!m_activeCard) {
        m_activeCard = card;
    } else if (card == m_activeCard) {
        m_activeCard = nullptr;
    } else {
        m_activeCard->SetExpanded(false);
        m_activeCard = card;
    }
}

// Modes 1 and 2 show the form for adding and editing, 3 and 4 the browsing buttons. These numbers
// are not those of m_mode: editing passes 2 here but stores 3 there. The name can be typed only
// when adding, since an account's folder is named after it.
void CPersonnelManagePage::SetUIWidget(int mode) {
    if (mode == 1 || mode == 2)
        m_editUserName->setEnabled(mode == 1);
    const bool browse = mode == 3 || mode == 4;
    for (QWidget* widget :
         {static_cast<QWidget*>(m_btnAdd), static_cast<QWidget*>(m_btnDelete), static_cast<QWidget*>(m_btnEdit)})
        widget->setVisible(browse);
    for (QWidget* widget : {m_editWidget, static_cast<QWidget*>(m_btnOk), static_cast<QWidget*>(m_btnCancel)})
        widget->setVisible(!browse);
}

void CPersonnelManagePage::ShowPicture(const QString& path) {
    const QPixmap picture(path);
    if (picture.isNull())
        m_lbPic->setPixmap(QPixmap());
    else
        m_lbPic->setPixmap(picture.scaled(m_lbPic->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CPersonnelManagePage::slot_OnBtnAdd() {
    m_deviceTree->setEnabled(true);
    CUserDeviceModel::GetInstance()->ClearChecks();
    // The form card is reused between adding and editing, so it gets new empty documents here;
    // without them a new account would start with the devices and fields of the one edited before.
    m_editCard->SetDeviceDocument(std::make_shared<XMLDeviceInfo>());
    m_editCard->SetUserCard(UserCardDocument());
    m_editCard->SetCardLoaded(true);
    m_editCard->ShowUserInfo();
    m_editCard->show();
    m_scrollArea->hide();
    // ApplyItemCheck compares against this cache, so it must be emptied together with the ticks. A
    // leftover Checked entry would make the first tick on that device look like no change, and it
    // would not be reported.
    m_checkCache.clear();
    m_picturePath.clear();
    ShowPicture(QString());
    SetUIWidget(1);
    for (QLineEdit* edit : {m_editUserName, m_editPhone, m_edPassword, m_edPasswordCheck})
        edit->clear();
    m_cmbUserType->setItemText(0, LanguageText("User.Normal user"));
    for (CPictureButton* button : m_rights)
        button->setChecked(false);
    m_mode = 1;
    for (CPictureButton* button : m_rights)
        button->SetEnabled(true);
}

void CPersonnelManagePage::slot_OnBtnEdit() {
    if (!m_activeCard) {
        Prompt("Tip.Please select one user!");
        return;
    }
    const UserCardDocument& card = m_activeCard->UserCard();
    const bool manager = card.UserType == 1;
    m_deviceTree->setEnabled(!manager);
    CheckCardDevices(m_activeCard->DeviceDocument().get());
    m_editCard->SetUserCard(card);
    m_editCard->SetDeviceDocument(m_activeCard->DeviceDocument());
    m_picturePath = QString::fromUtf8(card.PicturePath);
    m_editCard->show();
    m_editUserName->setText(QString::fromUtf8(card.UserName));
    m_editPhone->setText(QString::fromUtf8(card.UserPhone));
    // The stored password is never shown: both fields start empty, and left empty they keep it.
    m_edPassword->clear();
    m_edPasswordCheck->clear();
    m_cmbUserType->setItemText(0, LanguageText(manager ? "User.System manager" : "User.Normal user"));
    // Bit n of UserPower belongs to button n, the same layout RightsMask builds when saving. A
    // power of 5, binary 101, ticks buttons 0 and 2. The unsigned cast keeps a sign bit out of the
    // shift.
    for (int bit = 0; bit < 8; ++bit) {
        m_rights[bit]->setChecked((uint32_t(card.UserPower) >> bit) & 1u);
        m_rights[bit]->SetEnabled(!manager);
    }
    ShowPicture(m_picturePath);
    m_scrollArea->hide();
    SetUIWidget(2);
    m_mode = 3;
}

// Works from button 7 down to 0, doubling the mask before it adds the next button. With 0 and 2
// ticked the mask is 1 after button 2, 2 after button 1 and 5 after button 0. The result lies
// between 0 and 255.
int CPersonnelManagePage::RightsMask() const {
    int mask = 0;
    for (int bit = 7; bit >= 0; --bit)
        mask = (mask << 1) | (m_rights[bit]->isChecked() ? 1 : 0);
    return mask;
}

void CPersonnelManagePage::slot_OnBtnOK() {
    if (m_mode == 1)
        OkAdd();
    else if (m_mode == 3)
        OkEdit();
    else
        BackToBrowse();
}

// Checks the input first, then enters the name in the list to get a user id, then writes the card.
// A failure up to that point is undone; once the card is written the account stays, and later
// failures are only reported.
void CPersonnelManagePage::OkAdd() {
    const QString name = m_editUserName->text();
    const QString phone = m_editPhone->text();
    if (m_edPassword->text() != m_edPasswordCheck->text()) {
        Prompt("Tip.Please make sure the input password is right!");
        return;
    }
    DataCenter* store = DataCenter::GetInstance();
    UserListDocument* list = store->GetUserList();
    const QByteArray utf8Name = name.toUtf8();
    const bool taken =
        list->UserNameExists(utf8Name) || name.compare(store->GetCurrentUserName(), Qt::CaseInsensitive) == 0;
    // The limit counts UTF-8 bytes, not characters: 21 characters of three bytes each make 63 and
    // pass, 22 make 66 and are refused. An empty name shares the message.
    if (name.isEmpty() || utf8Name.size() > kNameBytes) {
        Prompt("Tip.Please input the user name!");
        return;
    }
    if (taken) {
        Prompt("Tip.The user exists,please change another name!");
        return;
    }
    const QByteArray password = StoredPassword(m_edPassword->text());
    UserCardDocument& card = m_editCard->UserCard();
    card.UserPassword = password;
    card.UserName = utf8Name;
    card.UserPhone = phone.toUtf8().left(127);
    card.PicturePath = m_picturePath.toUtf8();
    card.UserPower = RightsMask();
    UserListEntry entry;
    entry.UserName = utf8Name;
    card.UserID = list->AddUser(&entry);
    const QString folder = CUserInfoWidget::UserFolderFor(utf8Name);
    // Noted before SaveCard runs, so that the failure path does not touch a folder that was there
    // before. rmdir also removes nothing but an empty directory.
    const bool existed = !folder.isEmpty() && QFileInfo::exists(folder);
    if (card.UserID < 0 || password.isEmpty() || !m_editCard->SaveCard()) {
        // Not written: the account is not kept, and a folder made for it goes again.
        if (card.UserID >= 0)
            list->DeleteUser(card.UserID);
        if (!folder.isEmpty() && !existed)
            QDir().rmdir(folder);
        Prompt("Tip.Save failed!");
        return;
    }
    bool saved = m_editCard->SaveDeviceFile(true);
    auto* listed = new CUserInfoWidget(false, m_listWidget);
    listed->SetUserCard(card);
    listed->SetDeviceDocument(m_editCard->DeviceDocument());
    // SaveUserList stands on the left of the && so that it runs even when the device file failed.
    saved = store->SaveUserList() == 0 && saved;
    AddUserCard(listed);
    m_deviceTree->setEnabled(false);
    PostOperationLog(LanguageText("User.Add user") + name);
    RefreshOperatorList();
    if (!saved)
        Prompt("Tip.Save failed!");
    BackToBrowse();
}

// The name is not read from the form, because the account's list entry and folder depend on it.
// The listed card gets the new values only after the card is written, so a failed save leaves the
// list showing the former ones.
void CPersonnelManagePage::OkEdit() {
    if (!m_activeCard) {
        BackToBrowse();
        return;
    }
    if (m_edPassword->text() != m_edPasswordCheck->text()) {
        Prompt("Tip.Please make sure the input password is right!");
        return;
    }
    UserCardDocument& card = m_editCard->UserCard();
    if (!m_edPassword->text().isEmpty()) {
        const QByteArray password = StoredPassword(m_edPassword->text());
        if (password.isEmpty()) {
            Prompt("Tip.Save failed!");
            return;
        }
        card.UserPassword = password;
    }
    card.UserPhone = m_editPhone->text().toUtf8().left(127);
    card.PicturePath = m_picturePath.toUtf8();
    card.UserPower = RightsMask();
    const bool saved = m_editCard->SaveCard();
    const bool devicesSaved = saved && m_editCard->SaveDeviceFile(false);
    // The two failures differ: with the card unwritten the form stays open for another try, but
    // when just the device file failed the card is already on disk, so the list is brought up to
    // date and the page returns to browsing.
    if (!saved || !devicesSaved) {
        Prompt("Tip.Save failed!");
        if (!saved)
            return;
    }
    m_activeCard->SetUserCard(card);
    m_activeCard->SetDeviceDocument(m_editCard->DeviceDocument());
    PostOperationLog(LanguageText("User.Edit user") + QString::fromUtf8(card.UserName));
    BackToBrowse();
}

void CPersonnelManagePage::BackToBrowse() {
    m_editCard->hide();
    m_scrollArea->show();
    SetUIWidget(3);
    m_deviceTree->setEnabled(false);
}

void CPersonnelManagePage::slot_OnBtnCancel() {
    m_editCard->hide();
    m_scrollArea->show();
    SetUIWidget(4);
    m_deviceTree->setEnabled(false);
}

void CPersonnelManagePage::slot_OnBtdDel() {
    if (!m_activeCard) {
        Prompt("Tip.Please select one user!");
        return;
    }
    if (m_activeCard->UserCard().UserType == 1) {
        Prompt("Tip.Administrator can't be deleted!");
        return;
    }
    const QString name = QString::fromUtf8(m_activeCard->UserCard().UserName);
    if (Prompt("Tip.Are you sure to delete the user :", true, name) == 1) {
        const QString folder = DeletableFolder(m_activeCard);
        // The folder goes first and the list entry second: if the folder cannot be removed, the
        // account and its card stay. An empty path means DeletableFolder refused.
        if (folder.isEmpty()) {
            Prompt("Tip.Can't find the user!");
        } else if (!DeleteDirectory(folder)) {
            Prompt("Tip.Save failed!");
        } else {
            DataCenter* store = DataCenter::GetInstance();
            store->DeleteUser(m_activeCard->UserCard().UserID);
            m_listLayout->removeWidget(m_activeCard);
            delete m_activeCard;
            m_activeCard = nullptr;
            if (store->SaveUserList() != 0)
                Prompt("Tip.Save failed!");
            PostOperationLog(LanguageText("User.Del user") + name);
        }
    }
    RefreshOperatorList();
}

// An account is deleted with its folder only when everything about the folder is certain: the
// user list names the card's user id with the card's own name, the name is letters and digits,
// neither the system manager nor the signed-in user, and the folder is a real folder directly in
// ../User. Anything else (a card that did not load, a name from a damaged file, a link) removes
// nothing.
QString CPersonnelManagePage::DeletableFolder(const CUserInfoWidget* card) const {
    DataCenter* store = DataCenter::GetInstance();
    UserListEntry entry;
    if (!card->CardLoaded() || store->GetUserList()->FindUser(card->UserCard().UserID, &entry) != 0 ||
        entry.UserName != card->UserCard().UserName)
        return QString();
    const QString name = QString::fromUtf8(entry.UserName);
    if (!DataCenter::IsValidUserName(name) || name.compare(QLatin1String(kAdminName), Qt::CaseInsensitive) == 0 ||
        name.compare(store->GetCurrentUserName(), Qt::CaseInsensitive) == 0)
        return QString();
    const QString users = AppPaths::GlobalUserFolder();
    const QString usersReal = users.isEmpty() ? QString() : QFileInfo(users).canonicalFilePath();
    if (usersReal.isEmpty())
        return QString();
    const QFileInfo folder(users + QLatin1Char('/') + name);
    // Comparing resolved paths proves that the folder lies directly in the user folder. If that
    // resolves to /data/User, the account bob must resolve to exactly /data/User/bob; a path that
    // leads elsewhere through a link does not match.
    if (folder.isSymLink() || !folder.isDir() || folder.canonicalFilePath() != usersReal + QLatin1Char('/') + name)
        return QString();
    return folder.absoluteFilePath();
}

bool CPersonnelManagePage::DeleteDirectory(const QString& path) {
    QDir dir(path);
    if (!dir.exists())
        return true;
    // Entries are removed one by one (a read-only file made writable first); a link is removed as
    // an entry and never followed.
    return dir.removeRecursively();
}

void CPersonnelManagePage::slot_OnClickTree(const QModelIndex& index) {
    Tree_Item_Node* node = TreeNodeOf(index);
    m_clickedNode = node;
    if (!node)
        return;
    ApplyItemCheck(static_cast<QStandardItem*>(node->item));
}

// Turns a changed tick into sig_SingleDevice signals, whose second argument is true for a device
// just unticked. The cache holds the last handled state, Unchecked for an item not in it, so a
// click that changes no tick ends early. A group passes its state down to its children.
void CPersonnelManagePage::ApplyItemCheck(QStandardItem* item) {
    const Qt::CheckState previous = m_checkCache.value(item, Qt::Unchecked);
    const Qt::CheckState current = item->checkState();
    if (previous == current)
        return;
    m_checkCache[item] = current;
    const Tree_Item_Node* node = UserTreeNode(item);
    if (node->kind != Tree_Item_Node::Group) {
        emit sig_SingleDevice(node->id, current == Qt::Unchecked);
        return;
    }
    for (int row = 0;; ++row) {
        QStandardItem* child = CUserDeviceModel::ChildItem(item, row);
        if (!child)
            break;
        child->setCheckState(current);
        const Tree_Item_Node* childNode = UserTreeNode(child);
        if (!childNode)
            continue;
        if (childNode->kind == Tree_Item_Node::Group) {
            ApplyItemCheck(child);
            continue;
        }
        // Devices already in the group's state are not reported again: ticking a group of three
        // with one ticked before sends two signals.
        const Qt::CheckState before = m_checkCache.value(child, Qt::Unchecked);
        m_checkCache[child] = current;
        if (before != current)
            emit sig_SingleDevice(childNode->id, current == Qt::Unchecked);
    }
}

// Ticks the devices of an account without sending sig_SingleDevice. Devices the tree does not have
// are passed over, and a null document leaves nothing ticked.
void CPersonnelManagePage::CheckCardDevices(XMLDeviceInfo* document) {
    CUserDeviceModel* model = CUserDeviceModel::GetInstance();
    model->ClearChecks();
    m_checkCache.clear();
    if (!document)
        return;
    DEVICE_INFO entry;
    for (int found = document->GetFirstDevice(&entry); found == 0; found = document->GetNextDevice(&entry)) {
        if (QStandardItem* item = model->FindDeviceItem(entry.ID, entry.OrgID)) {
            // Without this entry the cache would answer Unchecked for a ticked device, and
            // unticking it would go unnoticed.
            m_checkCache[item] = Qt::Checked;
            item->setCheckState(Qt::Checked);
        }
        // Starts the next read with a blank record, so a field it does not fill cannot keep the
        // previous device's value.
        entry = DEVICE_INFO();
    }
}

void CPersonnelManagePage::slot_OnBtnEdit2() {
    const QString path = Chooser()
                             ? Chooser()(this)
                             : QFileDialog::getOpenFileName(this, LanguageText("Select File"), QDir::currentPath(),
                                                            QStringLiteral("picture (*.jpg *.png *.jpeg)"));
    // The card keeps the path in a field of 255 bytes: a longer one is refused.
    if (path.isEmpty() || path.toUtf8().size() > kFieldBytes)
        return;
    ShowPicture(path);
    m_picturePath = path;
}
