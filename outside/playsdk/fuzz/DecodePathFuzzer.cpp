// libFuzzer target for the path from input to picture: cut units, decode them with libavcodec, adjust
// the colours and write a picture, checking the sizes handed on at each step.
#include "ColorAdjust.h"
#include "PictureWriter.h"
#include "StreamParser.h"
#include "VideoDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

using namespace velmoplay;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET); // damaged streams are the point here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamParser parser(256 * 1024);
    VideoDecoder decoder;
    Picture picture;
    ColorAdjust color;
    color.brightness = 90;
    color.hue = 20;
    parser.Feed(data, size);
    parser.Finish();
    MediaUnit unit;
    int pictures = 0;
    int64_t tag = 0;
    // Every picture that comes out, in display order, the held-back ones at the end.
    auto takePictures = [&] {
        int64_t pictureTag = -1;
        while (pictures < 4 && decoder.Receive(picture, pictureTag) == VideoDecoder::kPicture) {
            ++pictures;
            if (picture.width % 2 || picture.height % 2 ||
                picture.Size() != Picture::SizeFor(picture.width, picture.height) || pictureTag < 0 ||
                pictureTag >= tag)
                __builtin_trap();
            color.Apply(picture);
            if (PictureWriter::EncodeBmp(picture).size() < Picture::SizeFor(picture.width, picture.height))
                __builtin_trap();
        }
    };
    while (parser.Next(unit) && pictures < 4) {
        if (unit.IsVideo() && decoder.Send(unit.Payload(), unit.PayloadSize(), tag++))
            takePictures();
    }
    decoder.Drain();
    takePictures();
    return 0;
}
