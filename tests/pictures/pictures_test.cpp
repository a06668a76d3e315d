// The compiled-in pictures: each reads at its own size, the tray pictures are
// drawn at a tray's size rather than scaled down, and reading them loads no
// image plugin (nor, through one, the SVG library).
#include "platform/ui/pictures.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace lembrix::testing {
namespace {

struct Picture {
    const char* file;
    QSize size;
};
const Picture kPictures[] = {
    {":/editing/novo.png", {32, 32}},         {":/editing/editar.png", {32, 32}},
    {":/editing/cancelar.png", {32, 32}},     {":/editing/gravar.png", {32, 32}},
    {":/editing/excluir.png", {32, 32}},      {":/alarm/onoff-up.png", {21, 24}},
    {":/alarm/onoff-down.png", {21, 24}},     {":/alarm/onoff-pressed.png", {21, 24}},
    {":/alarm/onoff-disabled.png", {21, 24}}, {":/alarm/refresh.png", {21, 24}},
    {":/tray/about.png", {32, 32}},           {":/tray/hide.png", {32, 32}},
    {":/tray/normal.png", {32, 32}},          {":/tray/lembrix.png", {32, 32}},
    {":/tray/lembrix-icon30.png", {30, 30}},
};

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

TEST(Pictures, TrayPicturesAreDrawnAtTheTraysSizes) {
    for (const char* name : {"normal", "lembrix"}) {
        const QIcon icon = platform::readPictureInSizes(QString(":/tray/%1.png").arg(name));
        for (int size : {16, 22, 24}) {
            const QString file = QString(":/tray/%1-%2.png").arg(name).arg(size);
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
            EXPECT_EQ(pixels(icon, QSize(size, size)),
                      pixels(platform::readPicture(file), QSize(size, size)))
                << file.toStdString();
        }
        EXPECT_EQ(pixels(icon, QSize(32, 32)),
                  pixels(platform::readPicture(QString(":/tray/%1.png").arg(name)), {32, 32}));
    }
}

TEST(Pictures, ReadingThemLoadsNoImagePlugin) {
    for (const Picture& p : kPictures)
        EXPECT_FALSE(platform::readPictureInSizes(p.file).isNull());
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/imageformats/"));
    EXPECT_FALSE(mapped.contains("libQt6Svg"));
}

} // namespace
} // namespace lembrix::testing
