#pragma once

// Playing a recorded or downloaded file to its end through the play library that the maker number at
// the front of its name names, and what the library showed of it.

#include "CDecodeSoftChannel.h"
#include "PlaySdkInterface.h"
#include "SdkRegistry.h"

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

// What a play library showed of a file played to its end: the picture sizes and the frames.
struct DecodedFile {
    static constexpr int kPort = 79; // a decode port the playback panes never use (they take 64 to 72)

    std::mutex lock;
    std::set<std::pair<int, int>> sizes;
    std::set<int> frames; // the shown frames' numbers
    std::atomic<bool> ended{false};

    static void OnFrame(int, const unsigned char*, int, int width, int height, int number, int, void* user) {
        auto* self = static_cast<DecodedFile*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        self->sizes.insert({width, height});
        self->frames.insert(number);
    }
    static void OnEnd(int, void* user) { static_cast<DecodedFile*>(user)->ended = true; }
};

// The catalogue's play library type for a file: the one its maker decodes with, else the maker's own.
inline int PlayTypeOfFile(const QString& path) {
    const QByteArray file = path.toUtf8();
    const int maker = CDecodeSoftChannel::MakerOfFileName(file.constData());
    const int decode = SdkRegistry::GetInstance()->GetDecodeType(maker);
    return decode == -1 ? maker : decode;
}

// Plays a file to its end, sixteen times faster, through the play library; a test failure when the
// library refuses it or it does not end.
inline void PlayToEnd(PlaySdkInterface* sdk, const QString& path, DecodedFile* decoded) {
    QVERIFY(sdk);
    const QByteArray file = path.toUtf8();
    constexpr int port = DecodedFile::kPort;
    QCOMPARE(sdk->PlayApi_OpenFileEx(port, file.constData(), nullptr, &DecodedFile::OnFrame, decoded), 1);
    QCOMPARE(sdk->PlayApi_SetFileEndCallBack(port, &DecodedFile::OnEnd, decoded), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sdk->PlayApi_PlayFast(port), 1);
    QCOMPARE(sdk->PlayApi_StartPlay(port, 0), 1);
    const bool ended = QTest::qWaitFor([decoded] { return decoded->ended.load(); }, 180000);
    sdk->PlayApi_StopPlay(port);
    sdk->PlayApi_CloseFile(port);
    QVERIFY2(ended, qPrintable(path + QStringLiteral(" did not play to its end")));
}
