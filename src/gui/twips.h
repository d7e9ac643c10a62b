#pragma once

#include <QRect>
#include <QSize>

#include "controls/control.h"

namespace gui {

// Window geometry is kept in twips; on screen 15 twips make one pixel at 96 dpi. Qt's
// device-independent pixels are those pixels: on other displays Qt scales them itself.
inline constexpr int TwipsPerPixel = 15;

inline int pixels(std::int32_t twips) {
    return static_cast<int>((twips + (twips >= 0 ? TwipsPerPixel / 2 : -(TwipsPerPixel / 2))) /
                            TwipsPerPixel);
}

inline QRect pixels(const controls::Rect& place) {
    return {pixels(place.left), pixels(place.top), pixels(place.width), pixels(place.height)};
}

inline QSize pixelSize(std::int32_t width, std::int32_t height) {
    return {pixels(width), pixels(height)};
}

}  // namespace gui
