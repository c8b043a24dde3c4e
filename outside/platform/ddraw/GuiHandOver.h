#pragma once

#include <functional>

// Work the layer hands to the GUI thread: widgets are touched there only.
namespace ddlayer {

// True on the thread of the application object (false when there is none).
bool OnGuiThread();
// Runs work later on the GUI thread; nothing happens without an application object.
void PostToGui(std::function<void()> work);

} // namespace ddlayer
