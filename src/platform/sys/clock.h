#pragma once
#include <QDateTime>

namespace lembrix::platform {

// The wall clock, in local time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

} // namespace lembrix::platform
