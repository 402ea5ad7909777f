// What the program does differently by the Qt it is built with, each
// decided here once.
#pragma once

#include <QtGlobal>

namespace QtVersions {

// Before Qt 6.8, QIcon::pixmap(size, ratio) wrongly hands
// QIconEngine::scaledPixmap the size in device pixels (size * ratio).
// Mended in 6.8, which hands it size itself, in device-independent pixels
// (as its QIcon::pixmap documentation notes).
inline constexpr bool IconEngineGetsDevicePixels = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

// Before Qt 6.8, an icon of several densities draws the one nearest the
// screen's (the lower of two as near), enlarged where it is too small: a
// blurred 1x on a screen of 1.5. Mended by 6.8, which takes the lowest
// density at or above the screen's (the highest where none is) and shrinks it.
inline constexpr bool IconEnlargesNearestDensity = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

// Qt's AT-SPI bridge tells readers of a new accessible name or description
// with the object's path as the PropertyChange's data, where readers take the
// new text (Orca logs "bad content" and says nothing). Mended by 6.8, whose
// bridge sends the text.
inline constexpr bool AtSpiChangeCarriesPath = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

} // namespace QtVersions
