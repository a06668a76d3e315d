// "Sincronizar com o celular" on its own, for its pictures: filled in as after
// a test that found two calendars, and, with "no-keyring", after a Save that
// found no keyring. It stays on show until it is closed or killed.
// usage: sync_dialog_driver [no-keyring]
#include "phone/sync_dialog.h"
#include "phone_fakes.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/portuguese.h"
#include "platform/ui/program_style.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    using namespace lembrix;
    QApplication app(argc, argv);
    platform::mapLayoutFonts();
    platform::useProgramStyle();
    platform::speakPortuguese();
    const bool noKeyring = argc > 1 && QByteArray(argv[1]) == "no-keyring";

    QTemporaryDir dir;
    lembrix::testing::FakePlatform fake(dir.path());
    lembrix::testing::Runs runs;
    lembrix::testing::FakeKeyring keyring;
    keyring.answers = !noKeyring;
    platform::Application application(fake.dialogs);
    phone::SyncRunner runner(fake.services, runs.factory()(), dir.path(), nullptr);
    phone::SyncDialog dialog(application, runner, keyring, dir.path(), dir.path(), runs.factory());
    dialog.showSetup();
    const auto type = [&](const char* name, const char* text) {
        dialog.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
    };
    type("Address", "https://cal.example.org/dav/");
    type("User", "ana");
    type("Password", "senha do exemplo");
    dialog.findChild<QPushButton*>(noKeyring ? "Save" : "Test")->click();
    runs.finish(0, "Agenda\thttps://cal.example.org/dav/ana/agenda/\n"
                   "Trabalho\thttps://cal.example.org/dav/ana/trabalho/\n"
                   "home\thttps://cal.example.org/dav/ana/\nstatus: ok\n");
    QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
    return QApplication::exec();
}
