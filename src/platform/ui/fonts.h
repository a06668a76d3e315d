#pragma once
// The windows are laid out in pixels for the fonts "MS Sans Serif" and "Arial".
// Both names are mapped to one metric-compatible family that the program
// depends on, so the layouts hold whatever fonts a machine happens to have.
#include <QFont>
#include <QString>

namespace lembrix::platform {

// Liberation Sans has Arial's widths (Debian fonts-liberation2).
inline const QString kLayoutFontFamily = QStringLiteral("Liberation Sans");

// Maps the layout fonts' names to `family`, replacing any earlier mapping.
// Cheap: no font is looked up until a widget asks for one.
void mapLayoutFonts(const QString& family = kLayoutFontFamily);

// The font of a window laid out for `designed` ("MS Sans Serif" or "Arial"),
// at `pixelSize`: the family that name is mapped to, asked for by its own
// name. Asked for by a name the machine lacks, Qt would first sort the
// machine's fonts for that name's fallbacks, twice for each font.
QFont layoutFont(const QString& designed, int pixelSize);

} // namespace lembrix::platform
