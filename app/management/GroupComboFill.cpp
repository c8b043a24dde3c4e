/*
 * Fills a combo box with a group subtree by recursion, adding a group's row before those of its
 * children.
 */
#include "GroupComboFill.h"

#include "DataCenter.h"
#include "OrgRecord.h"
#include "RecordText.h"

#include <QComboBox>

void FillGroupComboDepthFirst(int groupId, QComboBox* combo, bool clear) {
    if (clear)
        combo->clear();
    OrgRecord group;
    if (DataCenter::GetInstance()->GetOrg(groupId, &group) != 0)
        return;
    combo->addItem(RecordText(group.OrgName, sizeof group.OrgName), qint64(group.ID));
    // Passes false, as clearing again would drop the rows added so far.
    for (int32_t child : qAsConst(group.Children))
        FillGroupComboDepthFirst(child, combo, false);
}
