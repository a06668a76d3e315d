#pragma once
// The services every window receives: the real ones from main(), fakes in tests.
#include "platform/sys/beeper.h"
#include "platform/sys/clock.h"
#include "platform/sys/formats.h"
#include "platform/sys/notifier.h"
#include "platform/sys/scheduler.h"
#include "platform/sys/shell/notification_area.h"
#include "platform/ui/dialogs.h"

#include <QString>

namespace lembrix::platform {

class Keyring;

struct Platform {
    Clock& clock;
    Scheduler& scheduler;
    Dialogs& dialogs;
    Beeper& beeper;
    NotificationArea& shell;
    FormatSettings formats;
    QString windowsDirectory;     // where the bare settings file name lives
    Notifier* notifier = nullptr; // the desktop's notifications, where there are any
    QString stateDirectory;       // what the program keeps between runs; none when empty
    // The sync's own notifications, apart from the reminders' so that neither
    // takes the other's place; none when null.
    Notifier* syncNotifier = nullptr;
    // The desktop's keyring; the Secret Service when null.
    Keyring* keyring = nullptr;
};

} // namespace lembrix::platform
