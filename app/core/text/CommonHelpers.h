#pragma once

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <ctime>

// Free helpers shared by the whole client: result texts, code mappings, backup-program commands,
// small text parsers, date splitting, disk space, code-page conversion and debug output.
// Every display text is a translation key passed through CInitLanguage::GetText.

// Result texts by value. The message overloads below read the fields of a command message.
QString GetOpenVideoErrorText(int detail);
QString GetCaptureErrorText(int result);
QString GetOpenRecordErrorText(int code, int result);
QString GetPlaybackErrorText();
QString GetRtspErrorText(int detail);
// Why a device's login failed, for a LoginFailure of the adapters ("it refused the login ...").
QString GetLoginFailureText(int failure);
// Text for a result or event message chosen by its code; empty for codes without a table.
QString GetResultMessage(int code, int result, int detail);

template <class Message> QString GetResultMessage(const Message& m) {
    return GetResultMessage(m.code, m.result, m.param2);
}
template <class Message> QString GetOpenVideoErrorText(const Message& m) {
    return GetOpenVideoErrorText(m.param2);
}
template <class Message> QString GetCaptureErrorText(const Message& m) {
    return GetCaptureErrorText(m.result);
}
template <class Message> QString GetOpenRecordErrorText(const Message& m) {
    return GetOpenRecordErrorText(m.code, m.result);
}
template <class Message> QString GetPlaybackErrorText(const Message&) {
    return GetPlaybackErrorText();
}
template <class Message> QString GetRtspErrorText(const Message& m) {
    return GetRtspErrorText(m.param2);
}

// Code mappings.
void MapOpenVideoError(int adapterResult, int* clientResult);
void MapDeviceMessageCode(int value, int* code);
void AlarmKindToEventCode(int alarmKind, int* eventCode, bool extended);
void EventCodeToAlarmKind(int eventCode, int* alarmKind);

// Backup-program command lines ("qprocess::start\n" ...); unknown input leaves the output as it was.
void BackupCommandText(int command, QString* text);
void ParseBackupCommand(const QString& text, int* command);

// Text parsers.
int SplitColonPair(const QString& text, QString* left, QString* right);
QRgb ParseRgbColor(const QString& text);
QString RgbStyleText(const QString& text);
void ParseColonQuad(const QString& text, int* a, int* b, int* c, int* d);

// Date parts: year, month (1-12), day, hour, minute, second in local time.
void TimeToDateParts(int parts[6], time_t seconds);
time_t DatePartsToTime(const int parts[6]);

// Disk space of the file system holding the absolute path (or, for a folder not made yet, its
// nearest existing parent): mode 0 total GiB, mode 1 free MiB, mode 2 total MiB. False (value 0) for an empty or
// relative path and when the file system cannot be measured.
bool GetDriveSpace(qint64* value, const QString& path, int mode);
// 0 more free MiB than the minimum, -2 at or below it, -1 cannot query.
int CheckFreeDiskSpace(const QString& path, qint64 minimumMiB);
// The part before the first ':' in lower case, or empty when there is none.
QString DriveOfPath(const QString& path);

// Copies a text into a character field of fieldSize bytes, cut at a character boundary and
// always terminated.
void CopyTextField(char* field, size_t fieldSize, const char* text);
void CopyTextField(char* field, size_t fieldSize, const QString& text);

// Writes the UTF-8 text in the local code page for the outside play libraries, terminated and
// never beyond outSize bytes. The local code page here is UTF-8, so the bytes are copied as they
// are. Returns the bytes written without the terminator.
size_t Utf8ToAnsi(const char* utf8, char* out, size_t outSize);
// The local code page back to UTF-8, with the same bounds.
size_t AnsiToUtf8(const char* ansi, char* out, size_t outSize);

// Formats into a 256-byte buffer (longer texts are cut) and writes it to the debug output; 0.
int DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
