// Where the program works round a fault of one Qt version, the version
// decides it here.
#pragma once

#include <QtGlobal>

namespace QtVersions {

// Qt's AT-SPI bridge tells readers of a new accessible name or description
// with the object's path as the PropertyChange's data, where readers take the
// new text (Orca logs "bad content" and says nothing). Mended by 6.8, whose
// bridge sends the text.
inline constexpr bool AtSpiChangeCarriesPath = QT_VERSION < QT_VERSION_CHECK(6, 8, 0);

} // namespace QtVersions
