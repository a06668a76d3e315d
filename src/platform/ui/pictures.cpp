#include "platform/ui/pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace lembrix::platform {

namespace {

void addFile(QIcon& icon, const QString& file, QIcon::Mode mode, QIcon::State state) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read(); // a NAME@2x.png file reads with ratio 2
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image), mode, state);
}

} // namespace

void addPicture(QIcon& icon, const QString& file, QIcon::Mode mode, QIcon::State state) {
    addFile(icon, file, mode, state);
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        const QFileInfo info(file);
        const QString twin = info.path() + '/' + info.completeBaseName() + "@2x." + info.suffix();
        if (QFile::exists(twin))
            addFile(icon, twin, mode, state);
    }
}

QIcon readPicture(const QString& file) {
    QIcon picture;
    addPicture(picture, file);
    return picture;
}

QIcon readPictureInSizes(const QString& file) {
    QIcon picture = readPicture(file);
    // Matched by hand: a name filter would load the regular expression library.
    const QFileInfo info(file);
    const QString prefix = info.completeBaseName() + '-';
    const QString suffix = '.' + info.suffix();
    for (const QString& name : QDir(info.path()).entryList(QDir::Files)) {
        bool isSize = false;
        if (name.startsWith(prefix) && name.endsWith(suffix))
            name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toInt(&isSize);
        if (isSize)
            addPicture(picture, info.path() + '/' + name);
    }
    return picture;
}

} // namespace lembrix::platform
