#include "app/program.h"

#include "about/sobre.h"
#include "alarm/mensagem.h"
#include "app/principal.h"
#include "platform/ui/application.h"
#include "tray/tray_mode.h"

#include <QGuiApplication>
#include <QScreen>

namespace lembrix::app {

Program::Program(platform::Platform& platform)
    : application_(std::make_unique<platform::Application>(platform.dialogs)) {
    application_->setTitle(kApplicationTitle);
    principal_ = std::make_unique<TPrincipal>(*application_, platform);
    sobre_ = std::make_unique<about::TSobre>(*application_, platform.dialogs, platform.scheduler,
                                             principal_.get());
    principal_->trayMode->ToolButton7Click = [this] { sobre_->exec(); };
    mensagem_ =
        std::make_unique<alarm::TMensagem>(*application_, platform, *principal_->SnoozeTimer);
    principal_->attachMensagem(*mensagem_);
}

Program::~Program() {
    mensagem_.reset();
    sobre_.reset();
    principal_.reset();
}

void Program::showMainWindow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        principal_->move(screen->availableGeometry().center() - principal_->rect().center());
    principal_->show();
}

void Program::bringToFront() {
    application_->guard([this] { principal_->trayMode->TrayIconDblClick(); });
}

} // namespace lembrix::app
