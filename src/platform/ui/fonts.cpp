#include "platform/ui/fonts.h"

#include <QFont>

namespace lembrix::platform {

void mapLayoutFonts(const QString& family) {
    for (const QString& name : {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")}) {
        QFont::removeSubstitutions(name);
        QFont::insertSubstitution(name, family);
    }
}

} // namespace lembrix::platform
