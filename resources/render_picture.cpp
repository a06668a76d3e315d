// Renders one of the program's drawings at build time, at 1x and 2x, exactly
// as Qt's SVG icon engine would draw it at run time: the drawing's own size
// fitted into the asked size, on a transparent premultiplied image. The
// program then starts without the SVG library and its plugins, and without
// decoding: the pixels are stored as they are drawn (platform/ui/pictures.h
// describes the file).
//   render_picture DRAWING.svg OUT WIDTH HEIGHT [SCALES]
// writes OUT.argb (WIDTH x HEIGHT) and, unless SCALES is 1, OUT@2x.argb.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

bool save(const QImage& image, const QString& file) {
    QByteArray bytes("LPX1", 4);
    for (const int value : {image.width(), image.height(), 0}) {
        const quint32 le = qToLittleEndian(static_cast<quint32>(value));
        bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 le = qToLittleEndian(row[x]);
            bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
        }
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}

bool render(QSvgRenderer& drawing, QSize size, const QString& file) {
    QSize actual = drawing.defaultSize();
    actual.scale(size, Qt::KeepAspectRatio);
    QImage image(actual, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    drawing.render(&painter);
    painter.end();
    return save(image, file);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args.size() > 6) {
        std::fprintf(stderr, "usage: render_picture DRAWING.svg OUT WIDTH HEIGHT [SCALES]\n");
        return 2;
    }
    QSvgRenderer drawing(args[1]);
    const QSize size(args[3].toInt(), args[4].toInt());
    const int scales = args.size() == 6 ? args[5].toInt() : 2;
    if (!drawing.isValid() || size.isEmpty() || scales < 1 || scales > 2) {
        std::fprintf(stderr, "render_picture: cannot render %s\n", qPrintable(args[1]));
        return 1;
    }
    for (int scale = 1; scale <= scales; ++scale) {
        const QString file = args[2] + (scale == 1 ? ".argb" : QString("@%1x.argb").arg(scale));
        if (!render(drawing, size * scale, file)) {
            std::fprintf(stderr, "render_picture: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
