#pragma once
// The program as start-up builds it: the application object and the three
// windows, each created once and in order.
#include "platform/platform.h"

#include <memory>

namespace lembrix::platform {
class Application;
}
namespace lembrix::about {
class TSobre;
}
namespace lembrix::alarm {
class TMensagem;
}

namespace lembrix::app {

class TPrincipal;

inline const QString kApplicationTitle = "Nuvo's Lembrix";

class Program {
public:
    explicit Program(platform::Platform& platform);
    ~Program();

    // What the event loop does first: show the main window, centred.
    void showMainWindow();
    // What a later start of the program asks of this one: the main window
    // back from the tray or the taskbar, in front.
    void bringToFront();

    platform::Application& application() { return *application_; }
    TPrincipal& Principal() { return *principal_; }
    about::TSobre& Sobre() { return *sobre_; }
    alarm::TMensagem& Mensagem() { return *mensagem_; }

private:
    std::unique_ptr<platform::Application> application_;
    std::unique_ptr<TPrincipal> principal_;
    std::unique_ptr<about::TSobre> sobre_;
    std::unique_ptr<alarm::TMensagem> mensagem_;
};

} // namespace lembrix::app
