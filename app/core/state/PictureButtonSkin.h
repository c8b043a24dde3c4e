#pragma once

#include <QStringList>

// What a picture button takes from a PicSetting.Conf group: 4 or 8 state images, the text colours
// (none when the group has no FontNormal) and a fixed size when the group gives a usable one.
struct PictureButtonSkin {
    QStringList images;
    QStringList colors;
    bool hasSize = false;
    int width = 0;
    int height = 0;
};
