#pragma once

// Play data of an adapter fed to a live port of the play library, which decodes it: the pictures
// of the expected size, the others, the input the port refused, and the times of the key frames'
// private headers.

#include <atomic>
#include <cstdint>

struct PlayToDecoder {
    int port = 0;
    int width = 352, height = 288; // the simulated recordings' picture size
    std::atomic<int> pictures{0}, wrongSize{0}, refused{0}, lastKeyTime{0}, firstKeyTime{0};

    // The host's PlayDataCallback; user is the decoder.
    static int Data(int handle, int dataType, const uint8_t* data, int length, void* user);
    static void Display(int port, const unsigned char* frame, int size, int width, int height, int frameNumber,
                        int keyFrame, void* user);
    // A decoder still open at the end of a test is closed, so that its port's thread never writes into
    // a decoder that is gone.
    ~PlayToDecoder();
    // Opens and starts the port; false when the play library refused.
    bool Open(int playPort);
    void Close();
    bool opened = false;
};
