/*
 * Turns passwords into upper-case hex of Blowfish blocks and back, under one process-wide key. The
 * key is read from the settings on first use or given by Set, and MakeCipher compares it with the
 * cached one on each call, so a change takes effect at the next password. The C-string functions
 * do the work in the caller's buffers, the QString ones size those buffers, and the secret pair
 * adds or removes a marker that tells enciphered values from plain ones. Text must be deciphered
 * under the key that enciphered it.
 */
#include "PasswordCipher.h"

#include "AppPaths.h"
#include "BlowfishCipher.h"

#include <QFileInfo>
#include <QSettings>
#include <QVector>

#include <cstring>
#include <mutex>

namespace {

const char kDefaultKeyHex[] = "c4e07b19f63ad258";
const char kSecretMarker[] = "BF:";

std::mutex g_keyMutex;
QByteArray g_key;
bool g_keyLoaded = false;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lower-case digits are refused; HexEncode writes upper case only.
    return -1;
}

// A cipher under the current key. The key schedule costs as much as hundreds of blocks, so it is
// run once per key and the ready cipher copied.
BlowfishCipher MakeCipher() {
    static std::mutex cacheMutex;
    static QByteArray cachedKey;
    static BlowfishCipher cached;
    // Current takes and releases its own mutex before the cache is locked, so the two locks are
    // never nested.
    const QByteArray key = PasswordKey::Current();
    std::lock_guard<std::mutex> locker(cacheMutex);
    if (cachedKey.isNull() || cachedKey != key) {
        cached = BlowfishCipher();
        cached.Initialize(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()));
        cachedKey = key;
    }
    return cached;
}

} // namespace

namespace PasswordKey {

QByteArray Default() {
    return QByteArray::fromHex(kDefaultKeyHex);
}

QByteArray FromConfig(const QString& configPath) {
    if (!QFileInfo::exists(configPath))
        return Default();
    QSettings ini(configPath, QSettings::IniFormat);
    const QByteArray hex = ini.value(QStringLiteral("Security/PasswordKey")).toString().toLatin1();
    if (hex.isEmpty())
        return Default();
    const QByteArray key = QByteArray::fromHex(hex);
    // fromHex skips characters that are no hex digits, so the key is turned back and compared:
    // "zz12" would give "12" and is refused, as is the odd-length "123", which comes back as
    // "0123".
    if (key.isEmpty() || key.toHex().compare(hex.toLower()) != 0) {
        qWarning("Security/PasswordKey is not hexadecimal; the default key is used");
        return Default();
    }
    return key;
}

QByteArray Current() {
    // The lock is held through the read, so threads arriving together at first use wait for one
    // result.
    std::lock_guard<std::mutex> locker(g_keyMutex);
    if (!g_keyLoaded) {
        g_keyLoaded = true;
        const QString userFolder = AppPaths::GlobalUserFolder();
        g_key = userFolder.isEmpty() ? Default() : FromConfig(userFolder + QStringLiteral("/Config.ini"));
    }
    return g_key;
}

void Set(const QByteArray& key) {
    std::lock_guard<std::mutex> locker(g_keyMutex);
    // Marks the key as loaded, or the next Current would overwrite it with the configured one.
    g_keyLoaded = true;
    g_key = key.isEmpty() ? Default() : key;
}

} // namespace PasswordKey

void HexEncode(const uint8_t* bytes, char* out, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
}

bool HexDecode(const char* text, uint8_t* out, size_t outSize) {
    const size_t length = std::strlen(text);
    if (length % 2 != 0 || length / 2 > outSize)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i / 2] = uint8_t(hi << 4 | lo);
    }
    return true;
}

bool EncryptPassword(const char* plain, char* out, size_t outSize) {
    const size_t n = std::strlen(plain);
    // Rounds up to whole blocks with at least one zero byte as the end mark: 5 bytes become 8, and
    // 8 become 16. Five bytes thus need 2 * 8 + 1 = 17 bytes of output.
    const size_t padded = n / 8 * 8 + 8;
    if (2 * padded + 1 > outSize)
        return false;
    QVector<uint8_t> work(int(padded), 0);
    std::memcpy(work.data(), plain, n);
    BlowfishCipher cipher = MakeCipher();
    cipher.Encrypt(work.data(), padded, BlowfishCipher::ECB);
    HexEncode(work.data(), out, padded);
    out[2 * padded] = '\0';
    return true;
}

bool DecryptPassword(const char* stored, char* out, size_t outSize) {
    const size_t length = std::strlen(stored);
    // One 8-byte block is 16 hex digits; an empty text passes and gives an empty password.
    if (length % 16 != 0)
        return false;
    // The extra zero byte ends the text for strlen even when the deciphered blocks contain none.
    QVector<uint8_t> work(int(length / 2 + 1), 0);
    if (!HexDecode(stored, work.data(), length / 2))
        return false;
    BlowfishCipher cipher = MakeCipher();
    cipher.Decrypt(work.data(), length / 2, BlowfishCipher::ECB);
    const size_t plainLength = std::strlen(reinterpret_cast<const char*>(work.data()));
    if (plainLength + 1 > outSize)
        return false;
    std::memcpy(out, work.data(), plainLength + 1);
    return true;
}

QString EncryptPassword(const QString& plain) {
    const QByteArray utf8 = plain.toUtf8();
    // At most 2 * (n + 8) + 1 = 2n + 17 bytes are needed, so 2n + 20 fits every length.
    QByteArray out(utf8.size() * 2 + 20, '\0');
    EncryptPassword(utf8.constData(), out.data(), size_t(out.size()));
    return QString::fromLatin1(out.constData());
}

bool DecryptPassword(const QString& stored, QString* plain) {
    const QByteArray text = stored.toLatin1();
    QByteArray out(text.size() / 2 + 1, '\0');
    if (!DecryptPassword(text.constData(), out.data(), size_t(out.size())))
        return false;
    *plain = QString::fromUtf8(out.constData());
    return true;
}

QString EncipherSecret(const QString& plain) {
    if (plain.isEmpty())
        return QString(); // nothing to hide; older versions wrote the same
    return QLatin1String(kSecretMarker) + EncryptPassword(plain);
}

QString DecipherSecret(const QString& stored) {
    // Unmarked text is returned as it is, so values stored plain stay readable.
    if (!stored.startsWith(QLatin1String(kSecretMarker)))
        return stored;
    QString plain;
    // sizeof counts the marker's closing zero, hence 4 - 1 = 3 characters are skipped.
    if (!DecryptPassword(stored.mid(int(sizeof kSecretMarker) - 1), &plain))
        return QString();
    return plain;
}
