#pragma once
// The beep as the desktop plays it: an event sound of the desktop's sound theme
// through libcanberra, or the X bell when no sound can be played (no library,
// no sound server or device, no theme, playback that fails on the way).
// libcanberra is opened on the first beep, not when the program starts.
#include "platform/sys/beeper.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

struct ca_context;
struct ca_proplist;

namespace lembrix::platform {

class CanberraBeeper : public Beeper {
public:
    using Finished = void (*)(ca_context*, std::uint32_t id, int error, void* userdata);
    // How a sound is asked for: libcanberra's ca_context_play_full.
    using Play = int (*)(ca_context*, std::uint32_t id, ca_proplist*, Finished, void* userdata);

    // The theme's event that a beep plays, and the one played where the
    // theme has no such sound.
    static constexpr const char* kEventId = "alarm-clock-elapsed";
    static constexpr const char* kFallbackEventId = "message";

    // By default libcanberra plays and QApplication::beep rings the bell.
    explicit CanberraBeeper(const char* eventId = kEventId, Play play = nullptr,
                            std::function<void()> bell = {});
    ~CanberraBeeper() override;
    CanberraBeeper(const CanberraBeeper&) = delete;
    CanberraBeeper& operator=(const CanberraBeeper&) = delete;

    void beep() override;

private:
    bool play();
    static void finished(ca_context*, std::uint32_t id, int error, void* userdata);

    const char* eventId_;
    Play play_;
    std::function<void()> bell_;
    ca_context* context_ = nullptr; // made on the first beep
    bool unusable_ = false;         // libcanberra is missing or could not make a context
    // A bell queued from a playback thread runs only while this lives.
    std::unique_ptr<QObject> alive_;
};

} // namespace lembrix::platform
