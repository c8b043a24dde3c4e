/*
 * Checks the Blowfish cipher, the stored forms of passwords and secrets and the hexadecimal
 * helpers against fixed values, round trips and malformed input. The password tests work on one
 * process-wide key, so their fixture puts the default key back before and after each test; a test
 * that sets another key cannot affect the next. The default-key test also reads the admin card of
 * the install tree, whose folder the build supplies as a macro.
 */
#include "PasswordCipher.h"
#include "BlowfishCipher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

class PasswordCipherTest : public ::testing::Test {
protected:
    void SetUp() override { PasswordKey::Set(QByteArray()); }
    void TearDown() override { PasswordKey::Set(QByteArray()); }
};

} // namespace

// Published Blowfish vectors (key, plaintext, ciphertext), in codebook mode with big-endian halves.
TEST(BlowfishCipherTest, PublishedVectors) {
    // Each vector is one 8-byte block under an 8-byte key.
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const auto& v : vectors) {
        const QByteArray key = Hex(v.key);
        QByteArray data = Hex(v.plain);
        BlowfishCipher cipher;
        cipher.Initialize(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()));
        // Both calls work in place: data holds the ciphertext after this one and must equal the
        // plain bytes again after Decrypt.
        cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), 8, BlowfishCipher::ECB);
        EXPECT_EQ(data.toHex().toUpper().toStdString(), v.cipher) << v.key;
        cipher.Decrypt(reinterpret_cast<uint8_t*>(data.data()), 8, BlowfishCipher::ECB);
        EXPECT_EQ(data, Hex(v.plain)) << v.key;
    }
}

// The plain text is four blocks, the same 16 bytes twice, so codebook mode would give two equal
// halves.
TEST(BlowfishCipherTest, ChainedModesRoundTripAndPartialBlocksAreIgnored) {
    const QByteArray key("chained key");
    const QByteArray plain("sixteen byte txtsixteen byte txt");
    for (int mode : {BlowfishCipher::CBC, BlowfishCipher::CFB}) {
        BlowfishCipher enc, dec;
        // Both ciphers need the same key and the same starting block; with another starting block
        // at least the first block would decrypt wrongly.
        enc.Initialize(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()), CipherBlock{1, 2});
        dec.Initialize(reinterpret_cast<const uint8_t*>(key.constData()), size_t(key.size()), CipherBlock{1, 2});
        QByteArray data = plain;
        enc.Encrypt(reinterpret_cast<uint8_t*>(data.data()), size_t(data.size()), mode);
        // Identical plaintext blocks differ once chained.
        EXPECT_NE(data.left(16), data.mid(16, 16));
        dec.Decrypt(reinterpret_cast<uint8_t*>(data.data()), size_t(data.size()), mode);
        EXPECT_EQ(data, plain);
    }
    // Seven bytes hold no whole 8-byte block, so Encrypt must leave them as they are.
    BlowfishCipher cipher;
    QByteArray odd("seven b");
    cipher.Encrypt(reinterpret_cast<uint8_t*>(odd.data()), 7, BlowfishCipher::ECB);
    EXPECT_EQ(odd, QByteArray("seven b"));
}

// Covers each length that fits a 256-byte buffer. Padding adds at least one byte, so n characters
// take n / 8 + 1 blocks of 16 digits: 7 characters give 16 digits, 8 give 32, and 119 give 240
// plus the terminator.
TEST_F(PasswordCipherTest, StoredLengthsAndRoundTrip) {
    for (int n = 0; n <= 119; ++n) {
        const std::string plain(size_t(n), char('a' + n % 26));
        char stored[256] = {};
        ASSERT_TRUE(EncryptPassword(plain.c_str(), stored));
        EXPECT_EQ(std::strlen(stored), size_t((n / 8 + 1) * 16)) << n;
        char back[256];
        ASSERT_TRUE(DecryptPassword(stored, back)) << n;
        EXPECT_EQ(plain, back);
    }
    // 120 characters need 16 blocks, which is 256 digits and a terminator: one byte more than
    // stored has.
    char stored[256] = {};
    EXPECT_FALSE(EncryptPassword(std::string(120, 'x').c_str(), stored));
}

TEST_F(PasswordCipherTest, StoredVectorOfTheDefaultKey) {
    // The empty password under the installation's key, as the default admin card stores it.
    char stored[256] = {};
    // Even an empty text is padded to one block, so its stored form has 16 digits.
    ASSERT_TRUE(EncryptPassword("", stored));
    EXPECT_STREQ(stored, "036B0E4A269CD20C");
    QFile card(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/userinfo.xml"));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    EXPECT_TRUE(card.readAll().contains("UserPassword=\"036B0E4A269CD20C\""));
    // Starting from a non-empty value shows that success really writes the empty result.
    QString plain = QStringLiteral("unchanged");
    ASSERT_TRUE(DecryptPassword(QStringLiteral("036B0E4A269CD20C"), &plain));
    EXPECT_TRUE(plain.isEmpty());
}

TEST_F(PasswordCipherTest, MalformedStoredTextsAreRefusedAndLeaveTheBuffer) {
    char stored[256] = {};
    ASSERT_TRUE(EncryptPassword("secret", stored));
    const std::string lower = QByteArray(stored).toLower().toStdString();
    const std::string longText(600, 'A');
    // In order: lower-case digits; 14 digits, which make 7 bytes and no whole block; 15 digits, an
    // odd count; 16 characters ending in G, which is no hexadecimal digit.
    const char* refused[] = {lower.c_str(), "241B0B00FCC9F2", "241B0B00FCC9F20", "241B0B00FCC9F20G"};
    for (const char* text : refused) {
        char out[8] = "keep";
        EXPECT_FALSE(DecryptPassword(text, out, sizeof out)) << text;
        EXPECT_STREQ(out, "keep");
    }
    // A long stored text never writes past the caller's buffer.
    char small[4] = "abc";
    char longStored[256] = {};
    ASSERT_TRUE(EncryptPassword("a password longer than four", longStored));
    // The 27 characters and their terminator need 28 bytes, and small has 4.
    EXPECT_FALSE(DecryptPassword(longStored, small, sizeof small));
    EXPECT_STREQ(small, "abc");
    // 600 digits stand for 300 bytes, more than big holds and no multiple of 8.
    char big[256];
    DecryptPassword(longText.c_str(), big, sizeof big);
    char empty[256] = "x";
    // An empty stored text is accepted as an empty password; the terminator replaces the x.
    EXPECT_TRUE(DecryptPassword("", empty));
    EXPECT_STREQ(empty, "");
}

TEST_F(PasswordCipherTest, KeyComesFromTheSettingWithTheOriginalDefault) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Config.ini"));
    // The new folder has no Config.ini yet, so this covers the absent file.
    EXPECT_EQ(PasswordKey::FromConfig(config), Hex("c4e86b41d3a2a7a5"));
    const struct {
        const char* value;
        const char* key;
    } cases[] = {{"0011223344556677", "0011223344556677"}, {"not hex", "c4e86b41d3a2a7a5"}, {"", "c4e86b41d3a2a7a5"}};
    for (const auto& c : cases) {
        QFile f(config);
        // WriteOnly truncates, so each case sees only its own value; the close below flushes it
        // before FromConfig reads.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Security]\nPasswordKey=") + c.value + "\n");
        f.close();
        EXPECT_EQ(PasswordKey::FromConfig(config), Hex(c.key)) << c.value;
    }
    char withDefault[256] = {}, withOther[256] = {};
    EncryptPassword("pw", withDefault);
    PasswordKey::Set(Hex("0011223344556677"));
    EncryptPassword("pw", withOther);
    EXPECT_STRNE(withDefault, withOther);
    char back[256];
    // Decrypting works here because the key that produced withOther is still set.
    ASSERT_TRUE(DecryptPassword(withOther, back));
    EXPECT_STREQ(back, "pw");
}

TEST_F(PasswordCipherTest, SecretsAreMarkedAndLegacyPlainTextsStillRead) {
    const QString stored = EncipherSecret(QStringLiteral("dev pässword"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("BF:")));
    EXPECT_FALSE(stored.contains(QLatin1String("pässword")));
    EXPECT_EQ(DecipherSecret(stored), QStringLiteral("dev pässword"));
    EXPECT_EQ(DecipherSecret(QStringLiteral("plain12345")), QStringLiteral("plain12345"));
    // A text without the marker is returned as it is, even when it looks like a valid stored
    // password; with the marker, a remainder that cannot be decoded gives an empty string.
    EXPECT_EQ(DecipherSecret(QStringLiteral("036B0E4A269CD20C")), QStringLiteral("036B0E4A269CD20C"));
    EXPECT_EQ(DecipherSecret(QStringLiteral("BF:zz")), QString());
}

TEST(HexTest, EncodeAndDecodeRules) {
    const uint8_t bytes[] = {0x00, 0x9f, 0xa0, 0xff};
    // Room for eight digits and a terminator, which the zero fill supplies because HexEncode
    // writes none.
    char text[9] = {};
    HexEncode(bytes, text, 4);
    EXPECT_STREQ(text, "009FA0FF");
    uint8_t back[4] = {};
    EXPECT_TRUE(HexDecode(text, back, sizeof back));
    EXPECT_EQ(0, std::memcmp(back, bytes, 4));
    // Refused in turn: lower-case digits, an odd count, and five bytes for a four-byte buffer.
    EXPECT_FALSE(HexDecode("009fa0ff", back, sizeof back));
    EXPECT_FALSE(HexDecode("009", back, sizeof back));
    EXPECT_FALSE(HexDecode("009FA0FF00", back, sizeof back));
}
