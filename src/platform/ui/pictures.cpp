/*
 * Turns picture files of raw pixels into images and icons without an image decoder.
 * readPictureFile() checks the header against the file's length and wraps the pixels, in place
 * where the bytes last and are aligned. The icon functions reach it through cached(), which keeps
 * the finished pixmaps in Qt's shared cache, and then add twins and other sizes where such files
 * exist. A file that is missing or malformed adds nothing to the icon.
 */
#include "platform/ui/pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QResource>
#include <QtEndian>
#include <cstring>

namespace lembrix::platform {

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "pictures are drawn straight from their little-endian pixels");

constexpr char kMark[] = "LPX1";
// The 4 bytes of the mark and three 4-byte numbers.
constexpr qsizetype kHeader = 16;
constexpr quint32 kLargest = 4096; // a side; keeps the sizes' product small
// The sizes notification areas and window managers ask for.
constexpr int kSizes[] = {16, 22, 24, 48, 64, 128, 256};

quint32 number(const char* at) {
    quint32 value = 0;
    // Copied rather than read through a cast pointer, as the bytes may lie at an unaligned
    // address. Four bytes must be there; readPictureFile() checks the length first.
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

// The file's bytes; `lasting` where they stay in place while the program
// runs (its own uncompressed resources), so a picture may be drawn from them.
QByteArray bytesOf(const QString& file, bool& lasting) {
    lasting = false;
    if (file.startsWith(':')) {
        const QResource resource(file);
        if (!resource.isValid())
            return {};
        if (resource.compressionAlgorithm() != QResource::NoCompression)
            return resource.uncompressedData();
        lasting = true;
        // Wraps the resource's bytes without copying them.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       resource.size());
    }
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Each file is read once: several icons share a picture (a button's states,
// the tray's and the about box's picture).
QPixmap cached(const QString& file) {
    // The prefix keeps these entries apart from others in the application-wide cache.
    const QString key = QStringLiteral("lembrix:") + file;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QImage image = readPictureFile(file);
    // A failure is not stored, so the next request tries the file again.
    if (image.isNull())
        return picture;
    picture = QPixmap::fromImage(image);
    QPixmapCache::insert(key, picture);
    return picture;
}

void addFile(QIcon& icon, const QString& file, QIcon::Mode mode, QIcon::State state) {
    const QPixmap picture = cached(file);
    if (!picture.isNull())
        icon.addPixmap(picture, mode, state);
}

} // namespace

QImage readPictureFile(const QString& file) {
    bool lasting = false;
    const QByteArray bytes = bytesOf(file, lasting);
    if (bytes.size() < kHeader || !bytes.startsWith(kMark))
        return {};
    const quint32 width = number(bytes.constData() + 4);
    const quint32 height = number(bytes.constData() + 8);
    // The length must match exactly: a 16 by 16 picture has 16 * 16 * 4 = 1024 bytes of pixels, so
    // its file has 1040.
    if (width == 0 || height == 0 || width > kLargest || height > kLargest ||
        number(bytes.constData() + 12) != 0 ||
        bytes.size() - kHeader != qsizetype(width) * height * 4)
        return {};
    const auto* pixels = reinterpret_cast<const uchar*>(bytes.constData() + kHeader);
    // The image only points at the pixels. Bytes read or unpacked here are freed on return, which
    // is why they need the copy below.
    QImage image(pixels, int(width), int(height), qsizetype(width) * 4,
                 QImage::Format_ARGB32_Premultiplied);
    // Drawn in place only from lasting, aligned bytes; otherwise a copy.
    if (!lasting || reinterpret_cast<quintptr>(pixels) % alignof(quint32) != 0)
        image = image.copy();
    // With ratio 2, 32 pixels count as 16 in layout.
    if (QFileInfo(file).completeBaseName().endsWith(QLatin1String("@2x")))
        image.setDevicePixelRatio(2);
    return image;
}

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
        // For example, art/sun.argb gives art/sun-16.argb; through addPicture() each size can
        // bring its own 2x twin.
        const QString sized = stem + QString::number(size) + suffix;
        if (QFile::exists(sized))
            addPicture(picture, sized);
    }
    return picture;
}

} // namespace lembrix::platform
