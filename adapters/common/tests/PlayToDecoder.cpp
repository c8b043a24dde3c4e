/*
 * Feeds stream blocks into a PlayApi port and checks the size of the pictures that come back. Open
 * must come first, as it sets the port Data writes to and registers Display with this object as
 * its user. Data notes the time in a key frame's head even if the player then refuses the block.
 */
#include "PlayToDecoder.h"

#include "PlayApi.h"
#include "PrivateFrame.h"

#include <cstring>

int PlayToDecoder::Data(int, int dataType, const uint8_t* data, int length, void* user) {
    auto* self = static_cast<PlayToDecoder*>(user);
    if (length >= 16 && data[3] == 0xFD) {
        uint32_t packed;
        std::memcpy(&packed, data + 8, 4);
        // Six fields of 6, 4, 5, 5, 6 and 6 bits from the top; 24 in the first gives 2024.
        self->lastKeyTime = static_cast<int>(
            devsim::fromLocalFields(2000 + static_cast<int>(packed >> 26), (packed >> 22) & 0xF, (packed >> 17) & 0x1F,
                                    (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F));
        int none = 0;
        // Stores only while firstKeyTime is still 0, so later key frames leave it alone.
        self->firstKeyTime.compare_exchange_strong(none, self->lastKeyTime);
    }
    if (!PlayApi_InputData(self->port, data, static_cast<unsigned>(length), dataType))
        ++self->refused;
    return 1;
}

void PlayToDecoder::Display(int, const unsigned char*, int, int width, int height, int, int, void* user) {
    auto* self = static_cast<PlayToDecoder*>(user);
    if (width == self->width && height == self->height)
        ++self->pictures;
    else
        ++self->wrongSize;
}

PlayToDecoder::~PlayToDecoder() {
    Close();
}

bool PlayToDecoder::Open(int playPort) {
    port = playPort;
    // Set before the player calls, so Close also cleans up after an Open that failed halfway.
    opened = true;
    return PlayApi_OpenStreamEx(port, 4 << 20, PLAYAPI_STREAM_LIVE, &Display, 0, this) == 1 &&
           PlayApi_StartPlay(port, 0) == 1;
}

void PlayToDecoder::Close() {
    if (!opened)
        return;
    opened = false;
    PlayApi_StopPlay(port);
    PlayApi_CloseStream(port);
}
