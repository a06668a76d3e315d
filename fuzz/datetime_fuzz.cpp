// libFuzzer target: any text as a date or a time.
#include "fuzz/checks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lembrix::fuzz::checkDateTime(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
