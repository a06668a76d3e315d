#pragma once
// The program's pictures, compiled in as PNG. Qt's own file reading asks every
// image plugin whether it reads a PNG before it falls back to its built-in
// reader, and so loads them all; these read PNG straight.
#include <QIcon>
#include <QString>

namespace lembrix::platform {

// Adds the picture of a PNG file to the icon, with its 2x twin (NAME@2x.png)
// on a high-density screen, as QIcon::addFile would.
void addPicture(QIcon& icon, const QString& file, QIcon::Mode mode = QIcon::Normal,
                QIcon::State state = QIcon::Off);
// Reads a PNG picture, with its 2x twin on a high-density screen.
QIcon readPicture(const QString& file);
// The same with the picture's other sizes, where they lie beside it as
// NAME-SIZE.png in the sizes trays and window managers use (16 to 256):
// drawn at the size asked for, not scaled.
QIcon readPictureInSizes(const QString& file);

} // namespace lembrix::platform
