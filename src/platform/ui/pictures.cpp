#include "platform/ui/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

namespace lembrix::platform {

namespace {

// The sizes notification areas and window managers ask for.
constexpr int kSizes[] = {16, 22, 24, 48, 64, 128, 256};

// Each file is decoded once: several icons share a picture (a button's
// states, the tray's and the about box's picture).
QPixmap decoded(const QString& file) {
    const QString key = QStringLiteral("lembrix:") + file;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read(); // a NAME@2x.png file reads with ratio 2
    if (image.isNull())
        return picture;
    picture = QPixmap::fromImage(image);
    QPixmapCache::insert(key, picture);
    return picture;
}

void addFile(QIcon& icon, const QString& file, QIcon::Mode mode, QIcon::State state) {
    const QPixmap picture = decoded(file);
    if (!picture.isNull())
        icon.addPixmap(picture, mode, state);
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
    const QFileInfo info(file);
    const QString stem = info.path() + '/' + info.completeBaseName() + '-';
    const QString suffix = '.' + info.suffix();
    for (const int size : kSizes) {
        const QString sized = stem + QString::number(size) + suffix;
        if (QFile::exists(sized))
            addPicture(picture, sized);
    }
    return picture;
}

} // namespace lembrix::platform
