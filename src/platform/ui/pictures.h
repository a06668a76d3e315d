#pragma once
// The program's pictures, compiled in as their pixels, so that none is decoded
// at start. A picture file (NAME.argb) holds
//   "LPX1", then width, height and a zero, each a 32-bit little-endian number,
//   then the rows top to bottom, each pixel a premultiplied ARGB value
//   (0xAARRGGBB) as a 32-bit little-endian number.
// Read from the program's own resources, a picture is drawn from where it lies
// in the program's file; read from anywhere else, it is copied.
#include <QIcon>
#include <QImage>
#include <QString>

namespace lembrix::platform {

// The picture a file holds, or a null image where the file is no picture
// (wrong mark, sizes that do not match its length). A NAME@2x.argb file reads
// with device pixel ratio 2.
QImage readPictureFile(const QString& file);
// Adds the picture of a file to the icon, with its 2x twin (NAME@2x.argb) on
// a high-density screen, as QIcon::addFile would.
void addPicture(QIcon& icon, const QString& file, QIcon::Mode mode = QIcon::Normal,
                QIcon::State state = QIcon::Off);
// Reads a picture, with its 2x twin on a high-density screen.
QIcon readPicture(const QString& file);
// The same with the picture's other sizes, where they lie beside it as
// NAME-SIZE.argb in the sizes trays and window managers use (16 to 256):
// drawn at the size asked for, not scaled.
QIcon readPictureInSizes(const QString& file);

} // namespace lembrix::platform
