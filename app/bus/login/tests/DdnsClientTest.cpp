/*
 * Runs the DDNS client against a local fake server, then checks its settings, error texts and port
 * choice without one. The server tests write a Config.ini, load it into the client and query an
 * id. DdnsClient::Lock gives them all the same client, so a test loads its own settings before it
 * queries.
 */
#include "DdnsClient.h"
#include "FakeDdnsServer.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstring>

namespace {

void WriteConfig(const QTemporaryDir& dir, const QString& server, int port) {
    // QSettings writes the file at the latest when it is destroyed on return, so the caller can
    // load it straight away.
    QSettings ini(dir.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("DDNS/ServerIP"), server);
    ini.setValue(QStringLiteral("DDNS/ServerPort"), port);
    ini.setValue(QStringLiteral("DDNS/LoginName"), QStringLiteral("operator"));
    ini.setValue(QStringLiteral("DDNS/LoginPwd"), QStringLiteral("secret"));
}

// The copy is in host byte order and needs no alignment. Nothing checks the range: offset + 4 must
// stay within the record.
void PutInt(unsigned char* record, int offset, int32_t v) {
    std::memcpy(record + offset, &v, sizeof v);
}

// A running test server and the program-wide client pointed at it.
class DdnsServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    // Writes a Config.ini naming the server by the given text and loads it into the client.
    void UseServer(const QString& serverText) {
        WriteConfig(dir, serverText, server.Port());
        ASSERT_TRUE(client->LoadSettingsFrom(dir.path()));
    }

    FakeDdnsServer server;
    QTemporaryDir dir;
    DdnsClient* client = DdnsClient::Lock();
};

} // namespace

TEST_F(DdnsServerTest, ResolvesIdThroughServer) {
    server.SetEntry("dvr-7", {"127.0.0.9", 34567, 0, 0, 0});
    UseServer(QStringLiteral("127.0.0.1"));

    unsigned char answer[kDdnsAnswerSize];
    int error = 0;
    ASSERT_TRUE(client->QueryDevice("dvr-7", answer, &error));
    EXPECT_EQ(DdnsClient::AnswerAddress(answer), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(DdnsClient::AnswerPort(answer), 34567); // 140, 144, 148 all 0: the port at 132
    EXPECT_TRUE(client->ResolvedServer().isEmpty());  // an address is never resolved

    // Reset first, so that the 0 below shows the failed query did not write an index.
    error = 0;
    EXPECT_FALSE(client->QueryDevice("unknown", answer, &error));
    EXPECT_EQ(error, 0); // a failed query after a good connection leaves the index alone
}

TEST_F(DdnsServerTest, HostNameIsResolvedOnceAndAgainAfterFailedConnect) {
    // Two ports are set, 1 and 8001; the answer must give 8001.
    server.SetEntry("cam", {"127.0.0.1", 1, 0, 8001, 0});
    UseServer(QStringLiteral("localhost"));

    unsigned char answer[kDdnsAnswerSize];
    int error = 0;
    ASSERT_TRUE(client->QueryDevice("cam", answer, &error));
    EXPECT_EQ(DdnsClient::AnswerPort(answer), 8001);
    EXPECT_EQ(client->ResolvedServer(), QStringLiteral("127.0.0.1"));

    // With the server gone the connect fails: error becomes 3 and the remembered address of
    // localhost is dropped.
    server.Stop();
    EXPECT_FALSE(client->QueryDevice("cam", answer, &error));
    EXPECT_EQ(error, 3);
    EXPECT_TRUE(client->ResolvedServer().isEmpty());
}

TEST(DdnsClient, SettingsAndErrorTexts) {
    QTemporaryDir dir;
    EXPECT_FALSE(DdnsClient::Lock()->LoadSettingsFrom(dir.filePath(QStringLiteral("missing"))));

    // A name of 300 characters is cut to 255 on loading.
    const QString longName(300, QLatin1Char('h'));
    WriteConfig(dir, longName, 1);
    ASSERT_TRUE(DdnsClient::Lock()->LoadSettingsFrom(dir.path()));
    EXPECT_EQ(DdnsClient::Lock()->ServerText().size(), 255);

    QString text;
    DdnsClient::ErrorText(0, &text);
    EXPECT_EQ(text, QStringLiteral("DDNS Interal Error"));
    DdnsClient::ErrorText(8, &text);
    EXPECT_EQ(text, QStringLiteral("DDNS The Device of This ID Is Not Existed"));
    // An index past either end gets the fallback text.
    for (int bad : {10, -1}) {
        DdnsClient::ErrorText(bad, &text);
        EXPECT_EQ(text, QStringLiteral("Tip.DDNS UnKnown Error"));
    }

    // The rest of the record is zero, so 144 reads as 0. That 0 is the answer, and the 1000 at 132
    // is not fallen back on.
    unsigned char answer[kDdnsAnswerSize] = {};
    PutInt(answer, 132, 1000);
    PutInt(answer, 148, 5);
    EXPECT_EQ(DdnsClient::AnswerPort(answer), 0); // 148 set: the port at 144 counts
}
