#include "platform/ui/portuguese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lembrix::platform {

bool speakPortuguese() {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brazil);
    // The application owns the translator and keeps it to the end.
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    if (!qtTexts->load(kQtTranslations, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    QCoreApplication::installTranslator(qtTexts);
    return true;
}

} // namespace lembrix::platform
