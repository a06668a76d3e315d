// libFuzzer target: any bytes as a CalDAV server's multistatus answer.
#include "fuzz/multistatus_checks.h"

#include <QCoreApplication>
#include <cstdint>

// Turns each input into the body the local server answers with. The application and server are
// static, so the first call starts them and later inputs reuse them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "multistatus_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static lembrix::fuzz::AnsweringServer server;
    lembrix::fuzz::checkMultistatus(
        server, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
