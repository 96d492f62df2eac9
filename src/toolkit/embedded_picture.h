#pragma once
#include <QIcon>
#include <QPixmap>

namespace toolkit {

// A picture decoded when the program was built (tools/embed_picture.cpp writes these).
struct EmbeddedPicture {
    int width;
    int height;
    int bytesPerLine;
    bool alpha; // premultiplied ARGB32 when true, RGB32 otherwise
    const unsigned char *pixels;
};

QPixmap pixmapOf(const EmbeddedPicture &picture);
QIcon iconOf(const EmbeddedPicture &picture);

} // namespace toolkit
