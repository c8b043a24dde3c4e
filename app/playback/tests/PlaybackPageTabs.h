#pragma once

// The playback page's tab buttons and the English texts they show.
struct PlaybackPageTab {
    const char* tab;
    const char* text;
};

inline constexpr PlaybackPageTab kPlaybackPageTabs[] = {
    {"tabpage_Monitor", "Monitor"},       {"tabpage_PlayBack", "Playback"},       {"tabpage_PersonnelManage", "Users"},
    {"tabpage_DevManage", "Devices"},     {"tabpage_BusinessManage", "Business"}, {"tabpage_SystemManage", "System"},
    {"tabpage_fullScreen", "Full Screen"}};
