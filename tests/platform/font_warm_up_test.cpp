// The font configuration is loaded beside the start; a start that ends early
// (another program is already running) must still end cleanly.
#include "platform/ui/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>
#include <gtest/gtest.h>

namespace lembrix::testing {
namespace {

TEST(FontWarmUp, EndsCleanlyWhetherWaitedForOrNot) {
    { platform::FontWarmUp leftAlone; } // a joinable worker would end the process here
    platform::FontWarmUp warmUp;
    warmUp.wait();
    warmUp.wait(); // a second wait finds nothing to wait for
    // The fonts the windows ask for are found after the warm-up.
    EXPECT_TRUE(QFontDatabase::families().contains("Liberation Sans"));
}

} // namespace
} // namespace lembrix::testing
