#pragma once

namespace lembrix::platform {

// The system's default beep.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

} // namespace lembrix::platform
