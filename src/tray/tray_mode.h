#pragma once
// Tray mode: the tray icon and its menu, the hide button's toolbar and its
// option menu, and the handlers that hide, restore, start minimised and quit.
#include "platform/platform.h"
#include "platform/ui/image_list.h"

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
}

namespace lembrix::tray {

class TTrayIcon;

// The pictures drawn for the program.
inline const QString kProgramIcon = QStringLiteral(":/tray/lembrix.argb");
inline const QString kNormalPicture = QStringLiteral(":/tray/normal.argb");

class TrayMode {
public:
    TrayMode(platform::Application& app, platform::Platform& platform, QWidget* form);
    ~TrayMode();
    TrayMode(const TrayMode&) = delete;
    TrayMode& operator=(const TrayMode&) = delete;

    // Hides into the tray; minimises instead while no tray host is there.
    void EscondeNaBandeja();
    void ToolButton8Click() { EscondeNaBandeja(); }
    // Brings the main window back, shown, restored and in front.
    void TrayIconDblClick();
    // A tray host came or went; a window hidden into a tray that left is
    // minimised, so the user can still reach it.
    void notificationAreaChanged();
    void FormPaint();
    void Fechar1Click();
    // Shows image 0 (normal) or 1 (alert) of ImageList3 in the tray, through a
    // short-lived icon copy.
    void setTrayImage(int imageIndex);

    // A second line of the icon's tool tip (the sync's state); none when empty.
    void setStatusLine(const QString& line);
    // The person asked for "Sincronizar com o celular…", in either menu.
    std::function<void()> onSyncChosen;
    // The next appointment's caption in the tray menu.
    void setNextCaption(const QString& caption);
    // "Iniciar Minimizado": whether the window starts in the tray.
    bool startInTray() const;
    void setStartInTray(bool on);
    // The menu the tray host shows for the icon.
    QMenu* hostMenu() const { return TrayPop; }

    // Rebuilds the next appointment's caption.
    std::function<void()> MontaLegendaProximo;
    // The person picked the next appointment in the tray menu.
    std::function<void()> onNextChosen;
    // Shows the about dialog.
    std::function<void()> ToolButton7Click;
    // Ends the program at once: the event loop returns, nothing is closed.
    std::function<void()> terminate;

    // The tray's pictures: 0 normal, 1 alert.
    const platform::ImageList ImageList3;
    // "Avisar antes": the reminder ahead, one item checked.
    void setLead(int minutes); // a value of no item checks none
    // The person picked a reminder ahead.
    std::function<void(int minutes)> onLeadChosen;
    // Whether "Iniciar Minimizado" hides the window at its first paint: at the
    // session's start, not when the person opened the program from the menu.
    bool startMinimisedApplies = true;

private:
    void buildToolBar(QWidget* form);
    void buildMenus(QWidget* form);
    void configureTrayIcon(QWidget* form);
    void minimise();

    platform::Application& app_;
    platform::Platform& platform_;
    QWidget* form_;
    TTrayIcon* TrayIcon;
    QToolBar* ToolBar3;
    QToolButton* ToolButton8; // hide
    QToolButton* ToolButton7; // about
    QMenu* TrayPop;
    QAction* Abrir1;
    QAction* PrxComp1;
    QAction* NextPop;
    QAction* SyncPop; // "Sincronizar com o celular…" in the tray menu
    QAction* Fechar1;
    QMenu* TrayPop2;
    QAction* SyncItem;  // the same in the hide button's menu
    QAction* traystart; // its data is the first-paint flag
    QMenu* AvisarAntes; // its items' data: the minutes
    std::vector<QAction*> leadItems;
};

} // namespace lembrix::tray
