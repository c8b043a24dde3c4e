/*
 * Holds free helper functions for the client: result codes to translated messages, conversions
 * between code sets, parsing of colon-separated text, disk space, and copies into fixed char
 * buffers. The message functions share one path: a code selects a table, TableText() finds the
 * row's key, and CInitLanguage turns the key into text. Several converters leave their output
 * untouched on input they don't know, so callers must give it a value first. The functions keep no
 * state of their own; the texts depend on the language loaded in CInitLanguage.
 */
#include "CommonHelpers.h"

#include "CInitLanguage.h"
#include "DeviceAdapterTypes.h"
#include "DiskSpace.h"
#include "DownloadFailure.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct CodeText {
    int value;
    const char* key;
};

// Looks value up in a table whose last row is the default.
template <size_t N> QString TableText(const CodeText (&table)[N], int value) {
    // Starts from the last row, so a value found nowhere keeps that key. New rows therefore go
    // before the last one.
    const char* key = table[N - 1].key;
    for (const CodeText& row : table) {
        if (row.value == value) {
            key = row.key;
            break;
        }
    }
    return CInitLanguage::GetInstance()->GetText(QString::fromUtf8(key));
}

const char kUnknownError[] = "Tip.Unknown error!";

// Values as MapOpenVideoError() delivers them, among others. The -1 row must stay last: it also
// answers for unlisted values, so -99 gives the unknown error.
const CodeText kOpenVideoTexts[] = {
    {0, "Tip.Success!"},
    {-3, "Tip.The device is not online!"},
    {-5, "Tip.Network time out"},
    {-7, "Tip.Can't find the device!"},
    {-11, "Tip.Error Happens When Open Channel"},
    {-12, "Tip.Connect Camera Failed!"},
    {-13, "Tip.The digi channel has not connected!"},
    {-14, "Tip.Camera Is Opened"},
    {-15, "Tip.No decoder is free for the pane: it opens as soon as one is"},
    {-1, kUnknownError},
};

// 0x7fffffff only fills the value of the default row, which is reached by its position.
const CodeText kCaptureTexts[] = {
    {-8, "Tip.Capture error:No power!"},
    {-7, "Tip.Capture error:The device is removed!"},
    {-6, "Tip.Capture error:Login device failed!"},
    {-2, "Tip.Capture error:Disk full!"},
    {0x7fffffff, "Tip.Capture error:Unknown error!"},
};

const CodeText kOpenRecordTexts[] = {
    {-12, "Tip.There is no enough disk space!"},
    {-11, "Tip.The path is too long!"},
    {-10, "Tip.The channel is opened!"},
    {-9, "Tip.Open file failed!"},
    {-8, "Tip.No power!"},
    {-7, "Tip.The device is removed!"},
    {0x7fffffff, kUnknownError},
};

const CodeText kLoginFailureTexts[] = {
    {LoginFailureUnreachable, "Tip.The device did not answer at its address."},
    {LoginFailureCredentials, "Tip.The device refused the user name or password."},
    {LoginFailureLocked, "Tip.The device has locked the account."},
    {LoginFailureRefused, "Tip.The device refused the login."},
    {LoginFailureSilent, "Tip.The device took the connection and did not answer the login."},
    {LoginFailureBrokenOff, "Tip.The device answered, then broke the connection off."},
    {0x7fffffff, "Tip.Login error"},
};

const CodeText kRtspTexts[] = {
    {-1, "Tip.Rtsp error!"},
    {0x7fffffff, kUnknownError},
};

// The index is the command number and the text, newline included, is what ParseBackupCommand()
// compares. Order and spelling must stay, or the two directions no longer fit what the other side
// sends.
const char* const kBackupCommands[] = {
    "qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n", "qprocess::quite\n", "qprocess::restart\n",
};

// Reads up to count colon-separated numbers; a part that is not a number counts as 0.
bool ReadColonNumbers(const QString& text, int* values, int count) {
    // The search starts at index 1, so one leading colon is not enough: ":5" is refused, while
    // ":5:6" passes and gives 0, 5, 6. On false, values is not written.
    if (text.indexOf(QLatin1Char(':'), 1) < 1)
        return false;
    const QStringList parts = text.split(QLatin1Char(':'));
    for (int i = 0; i < count; ++i)
        values[i] = i < parts.size() ? parts[i].toInt() : 0;
    return true;
}

// Length of the longest prefix of text (at most limit bytes) that ends on a UTF-8 character boundary.
size_t Utf8Prefix(const char* text, size_t length, size_t limit) {
    if (length <= limit)
        return length;
    // text[n] is the first byte to be cut off. While it is a continuation byte the cut lies inside
    // a character and moves back. For the bytes 61 C3 A9 and limit 2, A9 moves n to 1, where C3
    // starts a character, so only "a" is kept.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Returns the number of bytes copied without the terminator, at most outSize - 1. With outSize 0
// nothing is written, not even the terminator.
size_t CopyBounded(const QByteArray& bytes, char* out, size_t outSize) {
    if (outSize == 0)
        return 0;
    const size_t n = std::min(static_cast<size_t>(bytes.size()), outSize - 1);
    std::memcpy(out, bytes.constData(), n);
    out[n] = '\0';
    return n;
}

} // namespace

QString GetOpenVideoErrorText(int detail) {
    return TableText(kOpenVideoTexts, detail);
}

QString GetCaptureErrorText(int result) {
    return TableText(kCaptureTexts, result);
}

// Only code 403 has detailed reasons. The download reasons are asked first, so the table serves
// just the results they don't know.
QString GetOpenRecordErrorText(int code, int result) {
    if (code != 403)
        return CInitLanguage::GetInstance()->GetText(QLatin1String(kUnknownError));
    if (const DownloadFailure::Reason* reason = DownloadFailure::Find(result))
        return CInitLanguage::GetInstance()->GetText(QLatin1String(reason->key));
    return TableText(kOpenRecordTexts, result);
}

QString GetPlaybackErrorText() {
    return CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Playback or download error!"));
}

QString GetLoginFailureText(int failure) {
    return TableText(kLoginFailureTexts, failure);
}

QString GetRtspErrorText(int detail) {
    return TableText(kRtspTexts, detail);
}

// Codes 3 and 6 are explained by detail, the others by result. Code 7 passes 403 on purpose,
// because GetOpenRecordErrorText() answers any other code with the unknown error. An unlisted code
// gives an empty string, not an error text.
QString GetResultMessage(int code, int result, int detail) {
    switch (code) {
    case 3:
        return GetOpenVideoErrorText(detail);
    case 6:
        return GetRtspErrorText(detail);
    case 7: // a download's failure carries its reason
        return result < 0 ? GetOpenRecordErrorText(403, result) : GetPlaybackErrorText();
    case 14:
        return GetCaptureErrorText(result);
    case 403:
        return GetOpenRecordErrorText(code, result);
    default:
        return QString();
    }
}

// Anything not in the table becomes -1, the unknown error of kOpenVideoTexts. For example, -10005
// becomes -5, which GetOpenVideoErrorText() shows as a network time-out.
void MapOpenVideoError(int adapterResult, int* clientResult) {
    static const struct { int from, to; } table[] = {{0, 0}, {-11204, -13}, {-11202, -12}, {-11200, -11}, {-10005, -5}, {-10009, -15}};
    *clientResult = -1;
    for (const auto& row : table) {
        if (row.from == adapterResult)
            *clientResult = row.to;
    }
}

void MapDeviceMessageCode(int value, int* code) {
    *code = (value >= 1 && value <= 6) ? -1 : -2;
}

// Extended kind 2 gives 16, plain kind 1 gives 2. A kind outside the chosen table leaves
// *eventCode as it was.
void AlarmKindToEventCode(int alarmKind, int* eventCode, bool extended) {
    static const int extendedCodes[] = {11, 12, 16, 15};
    static const int plainCodes[] = {1, 2};
    if (extended && alarmKind >= 0 && alarmKind < 4)
        *eventCode = extendedCodes[alarmKind];
    else if (!extended && alarmKind >= 0 && alarmKind < 2)
        *eventCode = plainCodes[alarmKind];
}

// Reverses AlarmKindToEventCode() for both tables, so 2 and 12 both give kind 1 and the difference
// between plain and extended is lost. Other codes leave *alarmKind unchanged.
void EventCodeToAlarmKind(int eventCode, int* alarmKind) {
    switch (eventCode) {
    case 1:
    case 11:
        *alarmKind = 0;
        break;
    case 2:
    case 12:
        *alarmKind = 1;
        break;
    case 16:
        *alarmKind = 2;
        break;
    case 15:
        *alarmKind = 3;
        break;
    default:
        break;
    }
}

// A number outside the table leaves *text unchanged.
void BackupCommandText(int command, QString* text) {
    if (command >= 0 && command < int(sizeof kBackupCommands / sizeof kBackupCommands[0]))
        *text = QString::fromLatin1(kBackupCommands[command]);
}

// The whole text must match, with its newline: "qprocess::pause\n" gives 1, but without the
// newline nothing matches and *command keeps its value.
void ParseBackupCommand(const QString& text, int* command) {
    for (int i = 0; i < int(sizeof kBackupCommands / sizeof kBackupCommands[0]); ++i) {
        if (text == QLatin1String(kBackupCommands[i])) {
            *command = i;
            return;
        }
    }
}

// Splits at the first colon only: "a:b:c" gives "a" and "b:c". Without a colon, or with nothing
// before it, the result is -1 and both outputs stay as they were.
int SplitColonPair(const QString& text, QString* left, QString* right) {
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return -1;
    *left = text.left(colon);
    *right = text.mid(colon + 1);
    return 0;
}

// Text without usable colons gives the dark grey 10,10,10. Each part keeps just its low eight
// bits, so "300:0:5" becomes 44, 0, 5.
QRgb ParseRgbColor(const QString& text) {
    int rgb[3];
    if (!ReadColonNumbers(text, rgb, 3))
        return qRgb(10, 10, 10);
    return qRgb(rgb[0] & 0xff, rgb[1] & 0xff, rgb[2] & 0xff);
}

QString RgbStyleText(const QString& text) {
    const QRgb c = ParseRgbColor(text);
    return QStringLiteral("rgb(%1,%2,%3);").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Missing parts become 0, so "1:2" gives 1, 2, 0, 0. If the text is refused, all four outputs keep
// their values, which lets a caller preset defaults.
void ParseColonQuad(const QString& text, int* a, int* b, int* c, int* d) {
    int v[4];
    if (!ReadColonNumbers(text, v, 4))
        return;
    *a = v[0];
    *b = v[1];
    *c = v[2];
    *d = v[3];
}

// Parts are in local time, with the full year and months from 1, unlike struct tm.
void TimeToDateParts(int parts[6], time_t seconds) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    const QDate d = t.date();
    const QTime h = t.time();
    parts[0] = d.year();
    parts[1] = d.month();
    parts[2] = d.day();
    parts[3] = h.hour();
    parts[4] = h.minute();
    parts[5] = h.second();
}

// Counterpart of TimeToDateParts(), also in local time; the parts must form a valid date and time.
time_t DatePartsToTime(const int parts[6]) {
    const QDateTime t(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]));
    return time_t(t.toSecsSinceEpoch());
}

// Mode 0 gives the total in GiB, mode 2 the total in MiB, and every other mode the available space
// in MiB, all rounded down. On false the value is 0, so the return value is needed to tell a
// failure from a full disk.
bool GetDriveSpace(qint64* value, const QString& path, int mode) {
    *value = 0;
    // A folder that is not made yet lies on the file system of its nearest existing parent, as a
    // drive letter names a drive whose folders need not exist.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    QString probe = QDir::cleanPath(path);
    // Climbs one folder at a time: for /data/a/b with only /data present, /data is measured. The
    // root is its own parent, and the check for that ends the loop.
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return false;
        probe = parent;
    }
    uint64_t total = 0;
    uint64_t available = 0;
    if (!platform::FileSystemSpace(QFile::encodeName(probe).constData(), &total, &available))
        return false;
    *value = mode == 0 ? qint64(total >> 30) : mode == 2 ? qint64(total >> 20) : qint64(available >> 20);
    return true;
}

// Returns -1 when the space can't be found out, as for a relative path, and -2 when it is too
// small. Exactly the minimum is still too small: 100 MiB free with a minimum of 100 gives -2.
int CheckFreeDiskSpace(const QString& path, qint64 minimumMiB) {
    qint64 freeMiB = 0;
    if (!GetDriveSpace(&freeMiB, path, 1))
        return -1;
    return freeMiB > minimumMiB ? 0 : -2;
}

// "C:/x" gives "c"; a path without a colon gives an empty string.
QString DriveOfPath(const QString& path) {
    const int colon = path.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringLiteral("") : path.left(colon).toLower();
}

// fieldSize is the size of the whole field: one byte is kept for the terminator, and longer text
// is cut at a character boundary. text must not be null, since its length is measured first.
void CopyTextField(char* field, size_t fieldSize, const char* text) {
    if (fieldSize == 0)
        return;
    const size_t n = Utf8Prefix(text, std::strlen(text), fieldSize - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The temporary UTF-8 bytes live until the call returns, which is long enough for the copy.
void CopyTextField(char* field, size_t fieldSize, const QString& text) {
    CopyTextField(field, fieldSize, text.toUtf8().constData());
}

size_t Utf8ToAnsi(const char* utf8, char* out, size_t outSize) {
    // The local code page of this platform is UTF-8: the bytes pass unchanged.
    return CopyBounded(QByteArray(utf8), out, outSize);
}

// The counterpart of Utf8ToAnsi(), with the same plain copy and the same bounds.
size_t AnsiToUtf8(const char* ansi, char* out, size_t outSize) {
    return CopyBounded(QByteArray(ansi), out, outSize);
}

// Output longer than 255 bytes is cut to the buffer. The arguments must match the format, as for
// printf, but the result is always 0 and not a length.
int DebugPrintf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    qDebug().noquote() << buffer;
    return 0;
}
