#include "platform/sys/sound/canberra_beeper.h"

#include <QApplication>
#include <QMetaObject>
#include <canberra.h>

namespace lembrix::platform {

CanberraBeeper::CanberraBeeper(const char* eventId, Play play, std::function<void()> bell)
    : eventId_(eventId), play_(play ? play : &ca_context_play_full),
      bell_(bell ? std::move(bell) : std::function<void()>(&QApplication::beep)) {}

CanberraBeeper::~CanberraBeeper() {
    // Ends playback and waits for libcanberra's threads, so no late
    // `finished` reaches a beeper that is gone.
    if (context_ != nullptr)
        ca_context_destroy(context_);
}

void CanberraBeeper::beep() {
    if (!play())
        bell_();
}

bool CanberraBeeper::play() {
    if (context_ == nullptr && !unusable_) {
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            unusable_ = true;
        } else {
            ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Lembrix",
                                    CA_PROP_APPLICATION_ID, "org.example.lembrix",
                                    CA_PROP_APPLICATION_ICON_NAME, "lembrix", nullptr);
        }
    }
    if (context_ == nullptr)
        return false;
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return false;
    ca_proplist_sets(props, CA_PROP_EVENT_ID, eventId_);
    const int result = play_(context_, 0, props, &CanberraBeeper::finished, this);
    ca_proplist_destroy(props);
    return result == CA_SUCCESS;
}

void CanberraBeeper::finished(ca_context*, std::uint32_t, int error, void* userdata) {
    // A sound that started and then failed still owes the user a beep. This
    // runs on one of libcanberra's threads: the bell rings on the program's.
    if (error == CA_SUCCESS || error == CA_ERROR_CANCELED || error == CA_ERROR_DESTROYED)
        return;
    auto* self = static_cast<CanberraBeeper*>(userdata);
    QMetaObject::invokeMethod(
        qApp, [self] { self->bell_(); }, Qt::QueuedConnection);
}

} // namespace lembrix::platform
