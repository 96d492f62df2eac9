#pragma once
#include <QRect>

namespace toolkit {

// Designs are in twips: 1440 per inch, 15 per logical pixel at 96 dpi. Qt scales logical pixels on
// high-dpi screens. Every designed position and size goes through here.
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return (twips + (twips >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel;
}
constexpr int twips(int pixels) {
    return pixels * kTwipsPerPixel;
}
inline QRect rectTw(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace toolkit
