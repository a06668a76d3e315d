// Every test binary runs with a QApplication (offscreen under CTest), so widget
// tests and plain tests share one entry.
#include "platform/ui/fonts.h"
#include "platform/ui/portuguese.h"
#include "platform/ui/program_style.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's layout fonts; LEMBRIX_LAYOUT_FONT maps them to another
    // family instead, to see what the fixed layouts would do with it.
    lembrix::platform::mapLayoutFonts(
        qEnvironmentVariable("LEMBRIX_LAYOUT_FONT", lembrix::platform::kLayoutFontFamily));
    lembrix::platform::useProgramStyle();
    // As the program does: the Brazilian locale and Qt's own texts in Portuguese.
    lembrix::platform::speakPortuguese();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
