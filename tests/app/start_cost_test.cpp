// What the start of the program brings into the process: the windows' pictures
// are read by the program itself, so no image-format plugin (and no SVG
// library behind one) is loaded, tool bars included; and the only font files
// opened are the layout family's.
#include "support/program_fixture.h"

#include "platform/ui/fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QToolBar>
#include <QToolButton>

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

class StartCost : public ProgramTest {};

TEST_F(StartCost, NoImagePluginAndNoFontBeyondTheLayoutFamily) {
    const QFont desktopFont = QApplication::font();
    start();
    // Menus, tips and message boxes keep the desktop's font.
    EXPECT_EQ(QApplication::font(), desktopFont);
    principal().repaint();
    QApplication::processEvents();
    const QStringList files = mappedFiles();
    ASSERT_FALSE(files.filter("libQt6Widgets").isEmpty()) << "no mapped files read";
    for (const char* unwanted : {"/imageformats/", "libQt6Svg"})
        EXPECT_TRUE(files.filter(unwanted).isEmpty())
            << qPrintable(files.filter(unwanted).join(' '));
    for (const QString& file : files.filter(".ttf"))
        EXPECT_TRUE(file.contains(QString(platform::kLayoutFontFamily).remove(' ')))
            << qPrintable(file);
    EXPECT_FALSE(files.filter(".ttf").isEmpty());
    // The tool bars are there, with their pictures.
    const auto bars = principal().findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 3);
    for (QToolBar* bar : bars)
        for (QToolButton* button : bar->findChildren<QToolButton*>())
            if (button->objectName().startsWith("ToolButton")) {
                EXPECT_FALSE(button->icon().isNull()) << qPrintable(button->objectName());
            }
}

} // namespace
} // namespace lembrix::testing
