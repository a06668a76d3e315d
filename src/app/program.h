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
// A start that finds the program running but not answering.
inline const QString kNoAnswerText =
    "O Lembrix já está aberto, mas não responde. Se ele estiver sendo fechado, aguarde um "
    "instante e clique em OK para abri-lo de novo.";
inline const QString kStillNoAnswerText =
    "O Lembrix aberto continua sem responder. Feche-o e abra o Lembrix de novo.";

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
