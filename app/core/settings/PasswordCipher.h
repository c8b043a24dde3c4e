#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Protection of the client's own passwords (Login/PW in ../User/Config.ini, UserPassword of a user
// card): Blowfish in codebook mode under the password key, zero-padded to whole blocks (always at
// least one pad byte), stored as upper-case hexadecimal text.
//
// The key is the setting Security/PasswordKey (hexadecimal) of ../User/Config.ini beside the
// program folder, read once on first use; without it the installation's original key applies,
// so passwords stored by earlier installations still decrypt.

// Writes the stored form of the zero-terminated plain text and a terminator into out. False when
// out (outSize bytes) cannot hold it; a 256-byte buffer takes plain texts of up to 119 bytes.
bool EncryptPassword(const char* plain, char* out, size_t outSize = 256);
// Writes the plain text with its terminator into out. False, leaving out untouched, for a stored
// text that is not upper-case hexadecimal of whole blocks, or whose plain text does not fit.
bool DecryptPassword(const char* stored, char* out, size_t outSize = 256);

// The same over Qt strings (UTF-8 plain text).
QString EncryptPassword(const QString& plain);
bool DecryptPassword(const QString& stored, QString* plain);

// Two upper-case hexadecimal digits per byte, high nibble first; no terminator.
void HexEncode(const uint8_t* bytes, char* out, size_t count);
// False for odd length or any character outside 0-9 and A-F; else one byte per digit pair.
// outSize bounds the bytes written: a text decoding to more bytes is refused.
bool HexDecode(const char* text, uint8_t* out, size_t outSize);

// Secrets stored in documents and settings (device passwords, server passwords): kept as the
// marker "BF:" followed by the stored password form (an empty secret stays empty). Deciphering a text without the
// marker, as written by older versions, returns it unchanged.
QString EncipherSecret(const QString& plain);
QString DecipherSecret(const QString& stored);

namespace PasswordKey {
// The key in use (loaded from the settings on first use).
QByteArray Current();
// Replaces the key, e.g. after reading another settings file; an empty key restores the default.
void Set(const QByteArray& key);
// Reads Security/PasswordKey from the given Config.ini; the default key when absent or malformed.
QByteArray FromConfig(const QString& configPath);
QByteArray Default();
} // namespace PasswordKey
