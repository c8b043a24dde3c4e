#pragma once

#include <QWidget>

class CPictureButton;
class QTreeWidget;
class QTreeWidgetItem;
struct OrgRecord;

// The tree of device groups in the side panel of the device-management page, root first. Add puts
// a sub-group under the current group, Delete removes a group with everything below it (the root
// item itself stays); pressing a group reports it. The widget owns the node record behind each
// item and frees it with its item.
class CGroupManagerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CGroupManagerWidget(QWidget* parent = nullptr);
    ~CGroupManagerWidget() override;

    QTreeWidget* Tree() const { return m_groupTree; }

signals:
    void sig_selOrg(ulong groupId);

public slots:
    void slot_AddGroup();
    void slot_DelGroup();
    void slot_TreeItemChanged(QTreeWidgetItem* item, int column);

private:
    // No parent: the store's first group (the root) as the top-level item; otherwise the group as
    // the parent's last child. Then its sub-groups below it, depth first.
    void AddGroupItems(QTreeWidgetItem* parent, const OrgRecord& group);
    QTreeWidgetItem* NewGroupItem(int groupId, const QString& name);
    // Frees the records of the item's children, depth first, and deletes the children; with
    // deleteItem the item and its record too.
    static void FreeItemNodes(QTreeWidgetItem* item, bool deleteItem);
    int ShowPrompt(const char* key, const char* title, bool withCancel);

    QWidget* m_backWidget;
    QTreeWidget* m_groupTree;
    CPictureButton* m_btnAdd;
    CPictureButton* m_btnDel;
};
