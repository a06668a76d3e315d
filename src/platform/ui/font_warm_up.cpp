/*
 * A thread started at construction runs FcInit; wait joins it, at the latest on destruction.
 */
#include "platform/ui/font_warm_up.h"

#include <fontconfig/fontconfig.h>

namespace lembrix::platform {

FontWarmUp::FontWarmUp() : worker_([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
    wait();
}

void FontWarmUp::wait() {
    if (worker_.joinable())
        worker_.join();
}

} // namespace lembrix::platform
