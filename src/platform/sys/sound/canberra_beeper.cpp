#include "platform/sys/sound/canberra_beeper.h"

#include <QApplication>
#include <QMetaObject>
#include <canberra.h>
#include <cstring>
#include <dlfcn.h>

namespace lembrix::platform {

namespace {

// libcanberra, opened on the first beep: most runs never beep, and the library
// brings its codecs and sound-theme database along.
struct Canberra {
    decltype(&ca_context_create) create;
    decltype(&ca_context_destroy) destroy;
    decltype(&ca_context_change_props) changeProps;
    decltype(&ca_proplist_create) proplistCreate;
    decltype(&ca_proplist_sets) proplistSets;
    decltype(&ca_proplist_destroy) proplistDestroy;
    decltype(&ca_context_play_full) playFull;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const Canberra* openCanberra() {
    void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static Canberra canberra;
    if (!resolve(library, "ca_context_create", canberra.create) ||
        !resolve(library, "ca_context_destroy", canberra.destroy) ||
        !resolve(library, "ca_context_change_props", canberra.changeProps) ||
        !resolve(library, "ca_proplist_create", canberra.proplistCreate) ||
        !resolve(library, "ca_proplist_sets", canberra.proplistSets) ||
        !resolve(library, "ca_proplist_destroy", canberra.proplistDestroy) ||
        !resolve(library, "ca_context_play_full", canberra.playFull)) {
        dlclose(library);
        return nullptr;
    }
    // Never closed: its playback threads may outlive any one beeper.
    return &canberra;
}

// Null when the library or one of its functions is missing.
const Canberra* canberra() {
    static const Canberra* const opened = openCanberra();
    return opened;
}

} // namespace

CanberraBeeper::CanberraBeeper(const char* eventId, Play play, std::function<void()> bell)
    : eventId_(eventId), play_(play),
      bell_(bell ? std::move(bell) : std::function<void()>(&QApplication::beep)),
      alive_(std::make_unique<QObject>()) {}

CanberraBeeper::~CanberraBeeper() {
    // Ends playback and waits for libcanberra's threads, so no late
    // `finished` reaches a beeper that is gone.
    if (context_ != nullptr)
        canberra()->destroy(context_);
    // Then a bell already queued goes with alive_, unrung.
    alive_.reset();
}

void CanberraBeeper::beep() {
    if (!play())
        bell_();
}

bool CanberraBeeper::play() {
    const Canberra* ca = unusable_ ? nullptr : canberra();
    if (context_ == nullptr && ca != nullptr) {
        if (ca->create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            unusable_ = true;
        } else {
            ca->changeProps(context_, CA_PROP_APPLICATION_NAME, "Lembrix", CA_PROP_APPLICATION_ID,
                            "org.example.lembrix", CA_PROP_APPLICATION_ICON_NAME, "lembrix",
                            nullptr);
        }
    }
    if (context_ == nullptr)
        return false;
    ca_proplist* props = nullptr;
    if (ca->proplistCreate(&props) != CA_SUCCESS)
        return false;
    ca->proplistSets(props, CA_PROP_EVENT_ID, eventId_);
    const Play play = play_ != nullptr ? play_ : ca->playFull;
    int result = play(context_, 0, props, &CanberraBeeper::finished, this);
    if (result == CA_ERROR_NOTFOUND && std::strcmp(eventId_, kFallbackEventId) != 0) {
        ca->proplistSets(props, CA_PROP_EVENT_ID, kFallbackEventId);
        result = play(context_, 0, props, &CanberraBeeper::finished, this);
    }
    ca->proplistDestroy(props);
    return result == CA_SUCCESS;
}

void CanberraBeeper::finished(ca_context*, std::uint32_t, int error, void* userdata) {
    // A sound that started and then failed still owes the user a beep. This
    // runs on one of libcanberra's threads: the bell rings on the program's.
    if (error == CA_SUCCESS || error == CA_ERROR_CANCELED || error == CA_ERROR_DESTROYED)
        return;
    auto* self = static_cast<CanberraBeeper*>(userdata);
    QMetaObject::invokeMethod(
        self->alive_.get(), [self] { self->bell_(); }, Qt::QueuedConnection);
}

} // namespace lembrix::platform
