#include "toolkit/embedded_picture.h"

#include <QImage>

namespace toolkit {

QPixmap pixmapOf(const EmbeddedPicture &picture) {
    // The image only borrows the pixels; the pixmap takes its own copy.
    const QImage image(picture.pixels, picture.width, picture.height, picture.bytesPerLine,
                       picture.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return QPixmap::fromImage(image);
}

QIcon iconOf(const EmbeddedPicture &picture) { return QIcon(pixmapOf(picture)); }

}  // namespace toolkit
