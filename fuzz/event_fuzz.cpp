// libFuzzer target: any bytes as a server event, read and written back.
#include "fuzz/sync_checks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lembrix::fuzz::checkEventRoundTrip(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
