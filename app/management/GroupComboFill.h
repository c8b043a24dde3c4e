#pragma once

class QComboBox;

// Adds the group (its name as text, its id as user-role data) and, depth first in the order of
// the child lists, every group below it; clear empties the list first. A group the store does not
// know adds nothing.
void FillGroupComboDepthFirst(int groupId, QComboBox* combo, bool clear);
