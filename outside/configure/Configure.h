#pragma once

// The remote-configuration user interface: a panel that the client hosts in one of its widgets. The
// panel reads and writes the configuration of the device the host serves only through the host's
// two callbacks, which it calls on the GUI thread and never while another one of its calls is
// still running. Every function is called on the GUI thread and returns true when it did its work.

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

#define CONFIGURE_EXPORT __attribute__((visibility("default")))

// Reads configuration command for the channel: input and output buffers belong to the caller.
typedef int (*ConfigureGetConfigFunc)(int command, int channel, void* input, void* output, void* user, int extra);
// Writes configuration command for the channel from the input buffer.
typedef int (*ConfigureSetConfigFunc)(int command, int channel, void* input, void* user, int extra);

// Command 0 asks the host for the device's counts: a 36-byte record (total, alarm input, alarm
// output, audio and IP channel counts as five 32-bit integers first).
constexpr int kConfigureCountsCommand = 0;
constexpr int kConfigureCountsBytes = 36;
// The block the panel edits: a 16-byte record the device keeps for all channels at once.
constexpr int kConfigureBlockCommand = 116;
constexpr int kConfigureBlockBytes = 16;

// The panel's texts follow the language file (an INI file with a String section).
CONFIGURE_EXPORT bool Configure_Language(const QString& languageFile);
// Builds the panel inside the host widget; false when it exists already or there is no host.
CONFIGURE_EXPORT bool Configure_Init(QWidget* host);
CONFIGURE_EXPORT bool Configure_SetCallbackFunc(ConfigureGetConfigFunc get, ConfigureSetConfigFunc set, void* user);
// The device has changed: the counts are read again (command 0) and the block shown is cleared.
CONFIGURE_EXPORT bool Configure_Refresh();
// Places the panel over the host, whose geometry (in its parent's coordinates) is given.
CONFIGURE_EXPORT bool Configure_MoveWindow(QRect* hostGeometry, bool show);
// Releases the panel and forgets the host and the callbacks.
CONFIGURE_EXPORT bool Configure_UnInit();

// --- for tests ---
// Keeps the calls from now on for Configure_TestTakeCalls (keep), or stops keeping them and forgets
// the kept ones. Nothing is kept at first: a program that never asks keeps nothing.
CONFIGURE_EXPORT void Configure_TestKeepCalls(bool keep);
// The calls kept so far, oldest first, taken out: "Language <file>", "Init", "SetCallbackFunc",
// "Refresh", "MoveWindow x,y wxh", "UnInit".
CONFIGURE_EXPORT QStringList Configure_TestTakeCalls();
// Calls the registered callbacks with the registered user value; -2 when none is registered.
CONFIGURE_EXPORT int Configure_TestCallGet(int command, int channel, void* input, void* output, int extra);
CONFIGURE_EXPORT int Configure_TestCallSet(int command, int channel, void* input, int extra);
// The registered callbacks and user value (null when none), to call with any arguments.
CONFIGURE_EXPORT void Configure_TestCallbacks(ConfigureGetConfigFunc* get, ConfigureSetConfigFunc* set, void** user);
// The panel, null before Init and after UnInit.
CONFIGURE_EXPORT QWidget* Configure_TestPanel();
