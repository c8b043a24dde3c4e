/*
 * Lists the settings keys as "section/key", the form QSettings::contains() takes, so a test can
 * loop over a list after a save and name the key that is absent. The spelling has to match the
 * files exactly, "Storyage" and "qumox" included, since another spelling is another key.
 */
#pragma once

// Every key the settings save writes: into the installation's User/Config.ini and into the user's own
// Config.ini.
inline const char* const kGlobalKeys[] = {
    "Login/AutoStart", "Login/AutoLogin", "Basic/Language",   "Storyage/Capture", "Storyage/RecordType",
    "DDNS/ServerIP",   "DDNS/LoginName",  "DDNS/LoginPwd",    "DDNS/ServerPort",  "qumox/ServerIP",
    "qumox/LoginName", "qumox/LoginPwd",  "qumox/ServerPort", "qumox/type"};
// A section may occur in both files with different keys: Basic/Language is global,
// Basic/StartRecordPlan the user's. The picture format is in both lists, here as Storage/PicBMP
// and above as Storyage/Capture. A key added to the save belongs in the list of the file it goes
// to.
inline const char* const kUserKeys[] = {"Basic/StartRecordPlan",
                                        "Basic/RecoverPreview",
                                        "Alarm/Sound",
                                        "Alarm/SoundFile",
                                        "Alarm/PopDialog",
                                        "Alarm/WindowsCount",
                                        "Alarm/AcceptAll",
                                        "Alarm/PopEmap",
                                        "Time/isCheck",
                                        "Time/CheckTime",
                                        "Storage/PicturePath",
                                        "Storage/PicBMP",
                                        "Storage/HandleRecordPath",
                                        "Storage/RemoteRecordPath",
                                        "Storage/BackupRecordPath",
                                        "Storage/MiniLimitSpace",
                                        "Storage/HandlePackInterval",
                                        "Storage/isCover",
                                        "Storage/isTimeCover",
                                        "Storage/TimePackInterval",
                                        "Others/AlarmLogSaveTime",
                                        "Others/SystemLogSaveTime"};
