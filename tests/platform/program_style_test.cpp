// The program's own look, drawn by its style: the classic group frame with its
// caption on the top line. The test binaries run with the program's style.
#include "platform/ui/group_frame.h"
#include "platform/ui/program_style.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace lembrix::platform {
namespace {

TEST(ProgramStyleTest, TheTestsRunWithTheProgramsStyle) {
    EXPECT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr);
    EXPECT_TRUE(
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
    EXPECT_FALSE(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).isNull());
}

TEST(ProgramStyleTest, TheClassicFrameRunsBehindTheCaptionOnItsTopLine) {
    QWidget window;
    window.setFixedSize(240, 100);
    auto* box = new QGroupBox("Alarme", &window);
    box->setGeometry(10, 10, 220, 80);
    setClassicFrame(box);
    window.show();
    const QImage image = window.grab().toImage();
    const QColor line = box->palette().color(QPalette::Mid);
    auto isLine = [&](int x, int y) {
        const QColor seen = image.pixelColor(10 + x, 10 + y);
        return std::abs(seen.red() - line.red()) + std::abs(seen.green() - line.green()) +
                   std::abs(seen.blue() - line.blue()) <
               24;
    };
    const QRect caption = QApplication::style()->subControlRect(QStyle::CC_GroupBox, nullptr,
                                                                QStyle::SC_GroupBoxLabel, box);
    const int captionEnd = 7 + 3 + box->fontMetrics().horizontalAdvance("Alarme") + 2;

    // The top line, 6 pixels down, stops for the caption's box.
    EXPECT_TRUE(isLine(4, 6));
    EXPECT_TRUE(isLine(6, 6));
    for (int x : {7, 8, 9, captionEnd - 2, captionEnd - 1})
        EXPECT_FALSE(isLine(x, 6)) << "x " << x;
    for (int x = captionEnd; x < 216; x += 10)
        EXPECT_TRUE(isLine(x, 6)) << "x " << x;
    // The other sides, and nothing above the line outside the caption.
    EXPECT_TRUE(isLine(0, 40));
    EXPECT_TRUE(isLine(219, 40));
    EXPECT_TRUE(isLine(100, 79));
    EXPECT_FALSE(isLine(100, 3));
    EXPECT_TRUE(caption.isNull()); // asked without the box's options: nothing made up

    // The caption is drawn in the box's text colour inside its box.
    int ink = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 7; x < captionEnd; ++x)
            ink += qGray(image.pixel(10 + x, 10 + y)) < 100;
    EXPECT_GT(ink, 20);
    EXPECT_TRUE(box->styleSheet().isEmpty());
}

} // namespace
} // namespace lembrix::platform
