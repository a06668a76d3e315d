// Lembrix: a small appointment reminder.
#include "app/program.h"
#include "platform/sys/profile.h"
#include "platform/sys/shell/system_tray_area.h"
#include "platform/sys/system_services.h"
#include "platform/ui/message_boxes.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    using namespace lembrix;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("lembrix");
    QApplication::setQuitOnLastWindowClosed(false);

    platform::SystemClock clock;
    platform::QtScheduler scheduler;
    platform::MessageBoxes boxes(app::kApplicationTitle);
    platform::SystemBeeper beeper;
    platform::SystemTrayArea shell;
    platform::Platform services{clock,
                                scheduler,
                                boxes,
                                beeper,
                                shell,
                                platform::FormatSettings::brazilianPortuguese(),
                                platform::windowsDirectory()};

    app::Program program(services);
    program.showMainWindow();
    return QApplication::exec();
}
