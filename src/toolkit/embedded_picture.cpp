#include "toolkit/embedded_picture.h"

#include <QImage>

namespace toolkit {

QPixmap pixmapOf(const EmbeddedPicture &picture) {
    // No copy: the pixmap shares the program's read-only pixels, which last as long as the program.
    const QImage image(picture.pixels, picture.width, picture.height, picture.bytesPerLine,
                       picture.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return QPixmap::fromImage(image);
}

QIcon iconOf(const EmbeddedPicture &picture) {
    return QIcon(pixmapOf(picture));
}

} // namespace toolkit
