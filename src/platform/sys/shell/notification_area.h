#pragma once
// The notification area as the program talks to it: one entry per (window, id),
// added, modified and deleted with a fixed-size record. The shell reports mouse
// actions on an entry by posting the entry's callback message to its window.
#include <QPoint>
#include <QtGlobal>
#include <array>
#include <functional>

namespace lembrix::platform {

using WindowHandle = quintptr;
using IconHandle = quintptr;

// Window messages: the first one free for a program's own use, and the mouse
// messages a callback carries in its lParam.
namespace message {
constexpr quint32 User = 1024;
constexpr quint32 MouseMove = 512;
constexpr quint32 LeftButtonDown = 513;
constexpr quint32 LeftButtonUp = 514;
constexpr quint32 LeftButtonDoubleClick = 515;
constexpr quint32 RightButtonDown = 516;
constexpr quint32 RightButtonUp = 517;
constexpr quint32 MiddleButtonDown = 519;
constexpr quint32 MiddleButtonUp = 520;
} // namespace message

// Which fields of the record count.
namespace notify {
constexpr quint32 Message = 1;
constexpr quint32 Icon = 2;
constexpr quint32 Tip = 4;
} // namespace notify

// The record of every call, in its first (88-byte) form.
struct NotifyIconData {
    static constexpr quint32 Size = 88;
    static constexpr int TipCapacity = 64; // bytes, the terminating zero included

    quint32 cbSize = 0;
    WindowHandle hWnd = 0;
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    IconHandle hIcon = 0;
    std::array<char, TipCapacity> szTip{}; // 8-bit (Latin-1), zero-terminated
};

enum class NotifyMessage { Add, Modify, Delete };

class NotificationArea {
public:
    virtual ~NotificationArea() = default;
    // Adds, changes or removes the entry (hWnd, uID); answers whether the area
    // accepted. An add for an entry that exists, or a modify or delete for one
    // that does not, is refused.
    virtual bool notifyIcon(NotifyMessage message, const NotifyIconData& data) = 0;
    // Queues a message for a hidden window; false when there is no such window.
    virtual bool postMessage(WindowHandle window, quint32 message, quintptr wParam,
                             qintptr lParam) = 0;
    // The mouse pointer, in screen coordinates.
    virtual QPoint cursorPos() const = 0;

    // Whether some host shows the entries now. Without one (no panel, a desktop
    // without a notification area) an entry is kept but nobody sees it.
    virtual bool available() const = 0;
    // Whether the host reports double clicks. Some report a left click as a
    // left-button-up only, and never a double click.
    virtual bool reportsDoubleClicks() const = 0;
    // Called after available() changed, a host having come or gone.
    std::function<void()> onAvailabilityChanged;
};

} // namespace lembrix::platform
