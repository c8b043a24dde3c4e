/*
 * Shows the stored groups as a tree and keeps the tree in step with the operator's additions and
 * deletions. Each item carries a pointer to a heap-allocated node holding the group's ID, and the
 * slots go from item to node to store record. Qt knows nothing of what that pointer owns, so items
 * have to be removed through FreeItemNodes. Additions go to DeviceOperations first and to the tree
 * afterwards; deletions take the items out first and then call DeviceOperations.
 */
#include "CGroupManagerWidget.h"

#include "CGroupAddDialog.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "DeviceOperations.h"
#include "FormWidgets.h"
#include "OrgRecord.h"
#include "RecordText.h"
#include "RuntimeState.h"
#include "TipsDlg.h"
#include "Tree_Item_Node.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Gives null for a null item, so callers can pass on whatever the tree hands them and test just
// the result.
Tree_Item_Node* NodeOf(const QTreeWidgetItem* item) {
    return item ? TreeNodeFromData(item->data(0, kTreeNodeRole)) : nullptr;
}

} // namespace

CGroupManagerWidget::CGroupManagerWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CGroupManagerWidget"));
    auto* outer = NamedLayout<QVBoxLayout>(this, "verticalLayout_2");
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(6);
    m_backWidget = Named<QWidget>(this, "m_backWidget");
    outer->addWidget(m_backWidget);
    auto* inner = NamedLayout<QVBoxLayout>(m_backWidget, "verticalLayout");
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(6);
    m_groupTree = Named<QTreeWidget>(m_backWidget, "m_groupTree");
    m_groupTree->setColumnCount(1);
    m_groupTree->header()->hide();
    inner->addWidget(m_groupTree);
    auto* buttons = new QHBoxLayout;
    m_btnAdd = Named<CPictureButton>(m_backWidget, "m_btnAdd");
    m_btnDel = Named<CPictureButton>(m_backWidget, "m_btnDel");
    m_btnAdd->setText(LanguageText("Dev.Add Group"));
    m_btnDel->setText(LanguageText("Dev.Del Group"));
    RuntimeState* state = RuntimeState::GetInstance();
    for (CPictureButton* button : {m_btnAdd, m_btnDel}) {
        button->setFixedSize(100, 24);
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
        buttons->addWidget(button);
    }
    inner->addLayout(buttons);
    setStyleSheet(QStringLiteral("QWidget#m_backWidget{%1}").arg(state->GetSideBorderStyle(1)));

    OrgRecord root;
    // When the store has no first group to give, the tree stays empty, and Add and Delete then
    // stop at their prompt for lack of a current item.
    if (DataCenter::GetInstance()->GetFirstOrg(&root) == 0)
        AddGroupItems(nullptr, root);

    connect(m_btnAdd, &QAbstractButton::clicked, this, &CGroupManagerWidget::slot_AddGroup);
    connect(m_btnDel, &QAbstractButton::clicked, this, &CGroupManagerWidget::slot_DelGroup);
    // itemPressed also fires on the item that is already current, so pressing a group again
    // reports it again; moving through the tree by keyboard does not fire it.
    connect(m_groupTree, &QTreeWidget::itemPressed, this, &CGroupManagerWidget::slot_TreeItemChanged);
}

// Must happen here, while the tree still exists: the tree would later delete its items by itself,
// but not the nodes behind them. Deleting a top-level item takes it out of the tree, so index 0 is
// the next one each time.
CGroupManagerWidget::~CGroupManagerWidget() {
    while (m_groupTree->topLevelItemCount() > 0)
        FreeItemNodes(m_groupTree->topLevelItem(0), true);
}

// The returned item belongs to no tree yet; the caller has to insert it, which hands its ownership
// to Qt.
QTreeWidgetItem* CGroupManagerWidget::NewGroupItem(int groupId, const QString& name) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    if (const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(0, 0))
        item->setIcon(0, *icon);
    item->setData(0, kTreeNodeRole, TreeNodeData(NewTreeItemNode(Tree_Item_Node::Group, groupId)));
    return item;
}

void CGroupManagerWidget::AddGroupItems(QTreeWidgetItem* parent, const OrgRecord& group) {
    QTreeWidgetItem* item = NewGroupItem(group.ID, RecordText(group.OrgName, sizeof group.OrgName));
    if (parent)
        parent->addChild(item);
    else
        m_groupTree->addTopLevelItem(item);
    DataCenter* store = DataCenter::GetInstance();
    for (int32_t childId : group.Children) {
        OrgRecord child;
        // A group that lists itself would recurse without end, so its own ID is skipped; IDs the
        // store cannot resolve are skipped too. For group 1 with children 1 and 5, only 5 is
        // looked up.
        if (childId != group.ID && store->GetOrg(childId, &child) == 0)
            AddGroupItems(item, child);
    }
}

void CGroupManagerWidget::FreeItemNodes(QTreeWidgetItem* item, bool deleteItem) {
    // Each call deletes the child it is given, which detaches it from this item, so child(0) moves
    // on to the next until none is left.
    while (item->childCount() > 0)
        FreeItemNodes(item->child(0), true);
    if (!deleteItem)
        return;
    // The node goes first, since its pointer can be read only while the item exists.
    delete NodeOf(item);
    delete item;
}

int CGroupManagerWidget::ShowPrompt(const char* key, const char* title, bool withCancel) {
    TipsDlg tip(this);
    return tip.ShowTip(LanguageText(key), LanguageText(title), !withCancel, 0);
}

void CGroupManagerWidget::slot_TreeItemChanged(QTreeWidgetItem* item, int /*column*/) {
    if (const Tree_Item_Node* node = NodeOf(item))
        emit sig_selOrg(ulong(node->id));
}

void CGroupManagerWidget::slot_AddGroup() {
    QTreeWidgetItem* current = m_groupTree->currentItem();
    if (!current) {
        ShowPrompt("Tip.Please select the father group!", "Prompt", false);
        return;
    }
    const Tree_Item_Node* node = NodeOf(current);
    if (!node)
        return;
    const auto parentId = node->id;
    // The group is added from the dialog's OK, so that a refused name stays in the dialog.
    CGroupAddDialog dialog(this);
    // The lambda keeps the pointer to the current item, so that item must stay alive until exec()
    // returns. The parent's ID is copied beforehand and does not depend on the node.
    dialog.SetCheck([this, current, parentId](const QString& name) {
        if (name.isEmpty()) {
            ShowPrompt("Tip.Group name should not be empty!", "Dev.Dev manage", false);
            return false;
        }
        OrgRecord group;
        group.OrgID = parentId;
        DeviceOperations* operations = DeviceOperations::Get();
        // Each refusal names its cause: a name that does not fit the record whole, or one in use.
        const QByteArray utf8 = name.toUtf8();
        // The limit counts UTF-8 bytes, not characters, and keeps one byte for the terminator: a
        // 32-byte field would take 31 bytes, and a letter such as ü uses two of them.
        if (utf8.size() >= int(sizeof group.OrgName)) {
            ShowPrompt("Tip.The group name is too long.", "Dev.Dev manage", false);
            return false;
        }
        if (DataCenter::GetInstance()->OrgNameExists(name)) {
            ShowPrompt("Tip.Another group already has this name.", "Dev.Dev manage", false);
            return false;
        }
        // Copies the text without a terminator, so the byte after it has to be zero already from
        // the record's initialisation.
        std::memcpy(group.OrgName, utf8.constData(), size_t(utf8.size()));
        // A missing DeviceOperations counts as a failed addition. The record is passed by pointer
        // because its ID, which is not set here, is read from it afterwards for the new item.
        if (!operations || operations->AddGroup(&group) != 0) {
            ShowPrompt("Tip.Add Group error!", "Dev.Dev manage", false);
            return false;
        }
        current->addChild(NewGroupItem(group.ID, name));
        return true;
    });
    dialog.exec();
}

void CGroupManagerWidget::slot_DelGroup() {
    QTreeWidgetItem* current = m_groupTree->currentItem();
    if (!current) {
        ShowPrompt("Tip.Please select the group to delete!", "Prompt", false);
        return;
    }
    // The root is recognised by being a top-level item. Its sub-groups are removed, but the item
    // and its node are kept.
    const bool root = m_groupTree->indexOfTopLevelItem(current) >= 0;
    if (ShowPrompt("Tip.The Operation will delete all the sub group and device,make sure you want't to delete!",
                   "Prompt", true) != 1)
        return;
    const Tree_Item_Node* node = NodeOf(current);
    if (!node)
        return;
    OrgRecord group;
    // A group the store no longer knows ends the deletion before the tree is touched.
    if (DataCenter::GetInstance()->GetOrg(node->id, &group) != 0)
        return;
    // Copied because FreeItemNodes deletes the node along with any item other than the root, while
    // the signal below still needs the ID.
    const int groupId = node->id;
    FreeItemNodes(current, !root);
    if (DeviceOperations* operations = DeviceOperations::Get())
        operations->DeleteGroup(group);
    emit sig_selOrg(ulong(groupId));
}
