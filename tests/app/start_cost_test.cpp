// What the start of the program brings into the process: the windows' pictures
// are read by the program itself, so no image-format plugin (and no SVG
// library behind one) is loaded, tool bars included; and the only font files
// opened are the layout family's.
//
// What a process has mapped stays mapped: a test before this one that built a
// window by hand may have opened the desktop's font. So the start is looked at
// in a process of its own, which says what it found on its error output.
#include "support/program_fixture.h"

#include "platform/ui/fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>

namespace lembrix::testing {
namespace {

QStringList mappedFiles() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && !files.contains(QString::fromUtf8(line.mid(slash))))
            files << QString::fromUtf8(line.mid(slash));
    }
    return files;
}

class StartCost : public ProgramTest {
protected:
    // The program started and painted: what it brought in that it should not
    // have, one finding a line; none when all is well.
    QStringList startFindings() {
        QStringList found;
        const QFont desktopFont = QApplication::font();
        start();
        // Menus, tips and message boxes keep the desktop's font.
        if (QApplication::font() != desktopFont)
            found << "the application's font became " + QApplication::font().toString();
        principal().repaint();
        QApplication::processEvents();
        const QStringList files = mappedFiles();
        if (files.filter("libQt6Widgets").isEmpty())
            return found << "no mapped files read";
        for (const char* unwanted : {"/imageformats/", "libQt6Svg"})
            for (const QString& file : files.filter(unwanted))
                found << "loaded " + file;
        const QStringList fonts = files.filter(".ttf");
        for (const QString& file : fonts)
            if (!file.contains(QString(platform::kLayoutFontFamily).remove(' ')))
                found << "opened the font " + file;
        if (fonts.isEmpty())
            found << "opened no font file at all";
        // The tool bars are there, with their pictures.
        const auto bars = principal().findChildren<QToolBar*>();
        if (bars.size() != 3)
            found << QString("%1 tool bars").arg(bars.size());
        for (QToolBar* bar : bars)
            for (QToolButton* button : bar->findChildren<QToolButton*>())
                if (button->objectName().startsWith("ToolButton") && button->icon().isNull())
                    found << button->objectName() + " has no picture";
        return found;
    }
};

TEST_F(StartCost, NoImagePluginAndNoFontBeyondTheLayoutFamily) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QStringList found = startFindings();
            for (const QString& finding : found)
                std::fprintf(stderr, "%s\n", qPrintable(finding));
            std::fflush(stderr);
            std::_Exit(found.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lembrix::testing
