/*
 * Keeps the layout mapping in Qt's substitution table, which layoutFont reads, so mapLayoutFonts
 * has to run first.
 */
#include "platform/ui/fonts.h"

#include <QFont>

namespace lembrix::platform {

void mapLayoutFonts(const QString& family) {
    for (const QString& name : {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")}) {
        // insertSubstitution appends, so an earlier family would stay first.
        QFont::removeSubstitutions(name);
        QFont::insertSubstitution(name, family);
    }
}

QFont layoutFont(const QString& designed, int pixelSize) {
    QFont font(QFont::substitute(designed));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace lembrix::platform
