/*
 * Keeps one process-wide maker function, which InstallMaker() replaces and Make() calls for a new
 * editor.
 */
#include "ChannelNameEditor.h"

#include <utility>

namespace {

ChannelNameEditor::Maker& InstalledMaker() {
    // Built on first use, so it exists whenever a maker is installed.
    static ChannelNameEditor::Maker maker;
    return maker;
}

} // namespace

void ChannelNameEditor::InstallMaker(Maker maker) {
    InstalledMaker() = std::move(maker);
}

ChannelNameEditor* ChannelNameEditor::Make() {
    const Maker& maker = InstalledMaker();
    return maker ? maker() : nullptr;
}
