#pragma once

#include <QMetaType>

// Button codes carried by the panes', the toolbars' and the grid's button signals (4 bytes).
enum Btn_type_EX {
    BTN_STOP = 0,       // stop, close the pane's video
    BTN_RECORD = 1,     // record
    BTN_STOPRECORD = 2, // stop recording
    BTN_CAPTURE = 3,    // capture a picture
    BTN_AUDIO = 4,      // sound on or off
    BTN_OPENFILE = 5,   // open a record file
    BTN_PLAY = 6,       // play or pause
    BTN_FAST = 7,       // faster
    BTN_SLOW = 8,       // slower
    BTN_CONFIG = 9,     // pane configuration
    BTN_SWITCHVIEW = 10,
    BTN_LAYOUT4 = 11,
    BTN_LAYOUT8 = 12,
};
static_assert(sizeof(Btn_type_EX) == 4, "the button code is a 4-byte enumeration");

// Kinds of text or value handed to a pane.
enum WndMessage_type {
    WND_MSG_SPEED = 1,
    WND_MSG_TITLE = 3,
    WND_MSG_TITLE_SUFFIX = 4,
    WND_MSG_MESSAGE = 5,
    WND_MSG_NOTE = 6, // a note on the picture beside the message: the stream's pictures come late
    // The pane's pictures no longer come: the last one goes and the text shows in its place, never over
    // a picture that comes later.
    WND_MSG_PICTURE_GONE = 7,
    // A message about the pictures that did not come out right (they could not be decoded): it goes
    // with the next picture that does.
    WND_MSG_UNTIL_PICTURE = 8,
};

// The kind of a pane grid, given to its constructor.
enum _WND_TYPE {
    WND_TYPE_MONITOR = 0,  // live video: monitor panes and the monitor toolbar
    WND_TYPE_ALARM = 1,    // alarm video: alarm panes, no toolbar
    WND_TYPE_PLAYBACK = 2, // playback: playback panes, the playback toolbar and its time bar
};

// The position control under a playback grid.
enum PlaybackViewType {
    PLAYBACK_VIEW_FILE = 0,  // the progress slider of a played file
    PLAYBACK_VIEW_TIMER = 1, // the day and hour time bar
};

Q_DECLARE_METATYPE(Btn_type_EX)
Q_DECLARE_METATYPE(WndMessage_type)
