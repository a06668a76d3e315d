// The compiled-in pictures: each reads at its own size, the tray pictures are
// drawn at a tray's size rather than scaled down, reading them loads no image
// plugin (nor, through one, the SVG library) and decodes nothing; a file that
// is no picture reads as none.
#include "platform/ui/pictures.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace lembrix::testing {
namespace {

// Checks the picture reader against the compiled-in pictures and against files made up on disk.
// The table below gives the size each picture must report, and two tests walk through it. Others
// compare pixels at the tray's sizes, look for image plugins mapped into the process, and confirm
// that a compiled-in picture is used in place. pictureBytes() builds the files for the last test,
// well formed or wrong in one chosen way.
struct Picture {
    const char* file;
    QSize size;
};
const Picture kPictures[] = {
    {":/editing/novo.argb", {32, 32}},         {":/editing/editar.argb", {32, 32}},
    {":/editing/cancelar.argb", {32, 32}},     {":/editing/gravar.argb", {32, 32}},
    {":/editing/excluir.argb", {32, 32}},      {":/alarm/onoff-up.argb", {21, 24}},
    {":/alarm/onoff-down.argb", {21, 24}},     {":/alarm/onoff-pressed.argb", {21, 24}},
    {":/alarm/onoff-disabled.argb", {21, 24}}, {":/alarm/refresh.argb", {21, 24}},
    {":/tray/about.argb", {32, 32}},           {":/tray/hide.argb", {32, 32}},
    {":/tray/normal.argb", {32, 32}},          {":/tray/lembrix.argb", {32, 32}},
    {":/tray/lembrix-icon30.argb", {30, 30}},
};

// Brings whatever the icon returns into one format, so that two images can be compared pixel by
// pixel. An icon never returns a pixmap larger than asked for, but it may return a smaller one.
QImage pixels(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Pictures, EachReadsAtItsOwnSize) {
    for (const Picture& p : kPictures) {
        const QIcon icon = platform::readPicture(p.file);
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{p.size}) << p.file;
        EXPECT_EQ(pixels(icon, p.size).size(), p.size) << p.file;
    }
}

// A scaled-down picture would differ from the one drawn for that size, so equal pixels show that
// the icon holds the separate 16, 22 and 24 pixel files. At 32 it must still give the main
// picture, which has no size in its name.
TEST(Pictures, TrayPicturesAreDrawnAtTheTraysSizes) {
    for (const char* name : {"normal", "lembrix"}) {
        const QIcon icon = platform::readPictureInSizes(QString(":/tray/%1.argb").arg(name));
        for (int size : {16, 22, 24}) {
            const QString file = QString(":/tray/%1-%2.argb").arg(name).arg(size);
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
            EXPECT_EQ(pixels(icon, QSize(size, size)),
                      pixels(platform::readPicture(file), QSize(size, size)))
                << file.toStdString();
        }
        EXPECT_EQ(pixels(icon, QSize(32, 32)),
                  pixels(platform::readPicture(QString(":/tray/%1.argb").arg(name)), {32, 32}));
    }
}

TEST(Pictures, ReadingThemLoadsNoImagePlugin) {
    for (const Picture& p : kPictures)
        EXPECT_FALSE(platform::readPictureInSizes(p.file).isNull());
    // Lists the files mapped into this process, loaded plugins included. It covers the whole
    // process, so a plugin loaded by an earlier test in the same run would also show up here.
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/imageformats/"));
    EXPECT_FALSE(mapped.contains("libQt6Svg"));
}

TEST(Pictures, CompiledInPicturesAreDrawnWhereTheyLie) {
    const QString file = ":/tray/lembrix-128.argb";
    const QImage image = platform::readPictureFile(file);
    ASSERT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // Not decoded nor copied: the pixels are the resource's own bytes.
    EXPECT_EQ(image.constBits(), QResource(file).data() + 16);
    EXPECT_EQ(platform::readPictureFile(":/tray/lembrix-16@2x.argb").devicePixelRatio(), 2.0);
}

// Writes the mark, three 32-bit fields and then the pixels, where pixel i has the value 0x80402010
// + i. The number of pixels is given apart from the width and height, so that a file can have too
// few or too many.
QByteArray pictureBytes(quint32 width, quint32 height, quint32 reserved, qsizetype pixels) {
    QByteArray bytes("LPX1");
    for (const quint32 value : {width, height, reserved}) {
        // The fields are little-endian in the file whatever the machine's own order.
        const quint32 le = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    for (qsizetype i = 0; i < pixels; ++i) {
        const quint32 le = qToLittleEndian(quint32(0x80402010u + i));
        bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    return bytes;
}

TEST(Pictures, AFileOnDiskReadsAsACopyAndOneThatIsNoPictureAsNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so the path it gives back can be read at once.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QImage good = platform::readPictureFile(write("good.argb", pictureBytes(3, 2, 0, 6)));
    ASSERT_EQ(good.size(), QSize(3, 2));
    EXPECT_EQ(good.pixel(0, 0), 0x80402010u); // rows top to bottom, left to right
    // Column 2 of row 1 in a picture 3 wide is pixel 1 * 3 + 2 = 5, hence the first value plus 5.
    EXPECT_EQ(good.pixel(2, 1), 0x80402015u);
    EXPECT_EQ(good.devicePixelRatio(), 1.0);

    // Most cases break one rule while the rest fits. The 5000 by 1 picture has the right number of
    // pixels and is refused for its long side alone. 0x10000 times 0x10000 is 2^32, which is 0 in
    // 32 bits, so a product taken in that width would match the missing pixels.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", QByteArray("não é uma imagem")},
        {"header only", pictureBytes(3, 2, 0, 0)},
        {"a pixel short", pictureBytes(3, 2, 0, 5)},
        {"a pixel over", pictureBytes(3, 2, 0, 7)},
        {"no width", pictureBytes(0, 2, 0, 0)},
        {"a side too long", pictureBytes(5000, 1, 0, 5000)},
        {"sizes whose product wraps", pictureBytes(0x10000, 0x10000, 0, 0)},
        {"unknown field", pictureBytes(3, 2, 1, 6)},
        {"another mark", QByteArray("LPX2") + pictureBytes(3, 2, 0, 6).mid(4)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(platform::readPictureFile(write("bad.argb", c.bytes)).isNull()) << c.what;
    EXPECT_TRUE(platform::readPictureFile(dir.filePath("missing.argb")).isNull());
    // bad.argb still holds the last case, the one with another mark.
    EXPECT_TRUE(platform::readPicture(dir.filePath("bad.argb")).isNull());
}

} // namespace
} // namespace lembrix::testing
