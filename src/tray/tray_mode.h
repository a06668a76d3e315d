#pragma once
// Tray mode: the hide button's toolbar, the tray menu and the hide button's menu.
#include "platform/platform.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
}

namespace lembrix::tray {

class TrayMode {
public:
    TrayMode(platform::Application& app, platform::Platform& platform, QWidget* form);

    QToolBar* ToolBar3;
    QToolButton* ToolButton8;  // hide
    QToolButton* ToolButton7;  // about
    QMenu* TrayPop;
    QAction* Abrir1;
    QAction* PrxComp1;
    QAction* NextPop;
    QAction* Fechar1;
    QMenu* TrayPop2;
    QAction* traystart;

private:
    platform::Application& app_;
    platform::Platform& platform_;
};

} // namespace lembrix::tray
