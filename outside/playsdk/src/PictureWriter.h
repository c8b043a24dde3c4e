// Writes a Picture to a BMP (24-bit, bottom-up) or a JPEG file.
#ifndef VELMO_PLAYSDK_PICTUREWRITER_H
#define VELMO_PLAYSDK_PICTUREWRITER_H

#include "Picture.h"

#include <string>
#include <vector>

namespace velmoplay {

class PictureWriter {
public:
    static bool WriteBmp(const Picture& picture, const std::string& path);
    static bool WriteJpeg(const Picture& picture, const std::string& path);

    static std::vector<uint8_t> EncodeBmp(const Picture& picture);
    static std::vector<uint8_t> EncodeJpeg(const Picture& picture);

private:
    static bool WriteFile(const std::vector<uint8_t>& bytes, const std::string& path);
};

} // namespace velmoplay

#endif
