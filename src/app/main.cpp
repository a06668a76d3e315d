// Lembrix: a small appointment reminder.
#include "app/principal.h"
#include "app/program.h"
#include "platform/sys/notify/desktop_notifier.h"
#include "platform/sys/profile.h"
#include "platform/sys/shell/system_tray_area.h"
#include "platform/sys/single_instance.h"
#include "platform/sys/sound/canberra_beeper.h"
#include "platform/sys/system_services.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/first_paint.h"
#include "platform/ui/font_warm_up.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/portuguese.h"
#include "platform/ui/program_style.h"
#include "tray/tray_mode.h"

#include <QApplication>
#include <optional>

int main(int argc, char* argv[]) {
    using namespace lembrix;
    platform::FontWarmUp fontWarmUp;
    // The bridge to the desktop's GTK theme costs a good part of the start-up
    // and gives nothing here: the program draws its own look.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "generic");
    // Nothing here runs on GLib's main loop; Qt's own event loop is lighter
    // (a posted event wakes it once, not once per event).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication qapp(argc, argv);
    platform::installAccessibility(); // before a screen reader first asks for the application
    QApplication::setApplicationName("lembrix");
    QApplication::setDesktopFileName("org.example.lembrix"); // the installed entry
    QApplication::setQuitOnLastWindowClosed(false);
    // A later start hands over to the running program and ends.
    platform::SingleInstance instance("lembrix");
    using Claim = platform::SingleInstance::Claim;
    Claim claim = instance.claim();
    if (claim == Claim::HandedOver)
        return 0;
    platform::mapLayoutFonts();
    if (!platform::speakPortuguese())
        qWarning("lembrix: Qt's Brazilian translations are missing; its own texts stay in English");
    platform::useProgramStyle();
    if (claim == Claim::NoAnswer) {
        // One runs but does not answer (stopped, or closing): the person is
        // told, and once it is gone this start takes over.
        platform::MessageBoxes(app::kApplicationTitle).stop(app::kNoAnswerText);
        claim = instance.claim();
        if (claim == Claim::NoAnswer)
            platform::MessageBoxes(app::kApplicationTitle).stop(app::kStillNoAnswerText);
    }
    if (claim != Claim::First)
        return claim == Claim::HandedOver ? 0 : 1;

    platform::SystemClock clock;
    platform::QtScheduler scheduler;
    platform::MessageBoxes boxes(app::kApplicationTitle);
    platform::CanberraBeeper beeper;
    platform::SystemTrayArea shell;
    platform::DesktopNotifier notifier(app::kApplicationTitle, "lembrix", "org.example.lembrix");
    platform::DesktopNotifier syncNotifier(app::kApplicationTitle, "lembrix",
                                           "org.example.lembrix");
    platform::Platform services{clock,
                                scheduler,
                                boxes,
                                beeper,
                                shell,
                                platform::FormatSettings::brazilianPortuguese(),
                                platform::windowsDirectory(),
                                &notifier,
                                platform::stateDirectory(),
                                &syncNotifier};

    fontWarmUp.wait();   // before the first font is asked for
    shell.holdEntries(); // the window first, its icon right after
    app::Program program(services);
    // The launcher says when the menu started the program: its window shows.
    if (qEnvironmentVariableIsSet("LEMBRIX_SHOW_AT_START")) {
        qunsetenv("LEMBRIX_SHOW_AT_START");
        program.Principal().trayMode->startMinimisedApplies = false;
    }
    instance.onHandOver = [&program] { program.bringToFront(); };
    program.Principal().startSync();
    shell.setHostMenu(program.Principal().trayMode->hostMenu());
    // For the benchmarks: with LEMBRIX_FIRST_PAINT_PROBE set, the first paint ends the run.
    std::optional<platform::FirstPaintProbe> probe;
    if (qEnvironmentVariableIsSet("LEMBRIX_FIRST_PAINT_PROBE"))
        probe.emplace(&program.Principal());
    // Watched after the probe, so that a measured start still puts the icon up.
    shell.showEntriesAfterFirstPaintOf(&program.Principal());
    program.showMainWindow();
    return QApplication::exec();
}
