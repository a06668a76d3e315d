#pragma once
// Loading the font configuration (its files parsed, its caches read) is the
// largest single cost of a start, and nothing in it needs the display: a
// worker does it while the main thread connects to the display and opens the
// table. Whatever asks for a font later finds the configuration loaded.
#include <thread>

namespace lembrix::platform {

class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits until the configuration is loaded; once is enough.
    void wait();

private:
    std::thread worker_;
};

} // namespace lembrix::platform
