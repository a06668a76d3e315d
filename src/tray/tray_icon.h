#pragma once
// TTrayIcon: one icon with a tool tip in the notification area, whose mouse
// actions become events: a click, a double click, and a right click that opens
// a popup menu at the pointer. The area knows the entry by (TrayWindow, 0) and
// reports mouse actions as TrayCallbackMessage posts to that hidden window.
#include "platform/sys/shell/icon.h"
#include "platform/sys/shell/message_window.h"
#include "platform/sys/shell/notification_area.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

namespace lembrix::platform {
class Application;
}

namespace lembrix::tray {

constexpr quint32 TrayCallbackMessage = platform::message::User + 1;
constexpr quint32 TrayRefreshMessage = platform::message::User + 2;
constexpr int kToolTipLength = 62; // characters

class TTrayIcon : public QObject {
public:
    using NotifyEvent = std::function<void(QObject* sender)>;
    using MouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int x, int y)>;

    // The owner destroys the component. Construction makes no shell call.
    TTrayIcon(QObject* owner, platform::Application& app, platform::NotificationArea& shell);
    ~TTrayIcon() override;

    // The design-state flag: set while the component sits in a form designer.
    bool designing() const { return designing_; }
    void setDesigning(bool designing) { designing_ = designing; }

    // The published properties, in their declared order.
    bool Active() const { return active_; }
    void setActive(bool value);
    bool ShowDesigning() const { return showDesigning_; }
    void setShowDesigning(bool value);
    platform::Icon& Icon() { return icon_; }
    // Copies the picture (null clears it); the caller keeps its object.
    void setIcon(const platform::Icon* source);
    QString ToolTip() const { return toolTip_; }
    void setToolTip(const QString& value);
    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    MouseEvent OnRightClick;
    QMenu* PopupMenu = nullptr; // owned elsewhere; must outlive its use here

    platform::WindowHandle TrayWindow() const { return window_->handle(); }
    // The record of the last shell call, as FillIconData last wrote it.
    const platform::NotifyIconData& IconData() const { return iconData_; }

    qintptr TrayWndProc(quint32 message, quintptr wParam, qintptr lParam);

private:
    void FillIconData();
    bool AddTrayIcon();
    bool ModifyTrayIcon();
    bool DeleteTrayIcon();
    void TrayRightClick();

    platform::Application& app_;
    platform::NotificationArea& shell_;
    platform::NotifyIconData iconData_;
    std::unique_ptr<platform::MessageWindow> window_;
    platform::Icon icon_;
    QString toolTip_;
    bool active_ = false;
    bool showDesigning_ = false;
    bool designing_ = false;
};

} // namespace lembrix::tray
