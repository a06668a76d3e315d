#include "app/program.h"

#include "about/sobre.h"
#include "alarm/mensagem.h"
#include "app/principal.h"
#include "platform/ui/application.h"
#include "tray/tray_mode.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>

namespace lembrix::app {

Program::Program(platform::Platform& platform)
    : application_(std::make_unique<platform::Application>(platform.dialogs)) {
    application_->setTitle(kApplicationTitle);
    // A line edit lays its empty text out once in the application's font
    // before it takes its own. While the windows are built, the application's
    // font is the windows' font, so that no other face is opened at start.
    const QFont desktopFont = QApplication::font();
    QApplication::setFont(TPrincipal::windowFont());
    principal_ = std::make_unique<TPrincipal>(*application_, platform);
    sobre_ = std::make_unique<about::TSobre>(*application_, platform.dialogs, platform.scheduler,
                                             principal_.get());
    principal_->trayMode->ToolButton7Click = [this] { sobre_->exec(); };
    mensagem_ =
        std::make_unique<alarm::TMensagem>(*application_, platform, *principal_->SnoozeTimer);
    principal_->attachMensagem(*mensagem_);
    QApplication::setFont(desktopFont);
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
