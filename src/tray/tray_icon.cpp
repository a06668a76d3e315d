/*
 * Keeps one notification-area entry in step with the component's properties. A setter stores its
 * value, the shared record iconData_ is refilled from the current window, picture and tip, and the
 * shell gets it as an add or a modify; a delete sends the record as last filled. In the other
 * direction the shell's mouse reports arrive at the hidden window, and TrayWndProc turns them into
 * callbacks or the popup menu. While the entry is not active, a new picture or tip waits for the
 * next add.
 */
#include "tray/tray_icon.h"

#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QMenu>

namespace lembrix::tray {

namespace {

// The first 62 characters; a character outside the 16-bit range counts once.
QString cutToolTip(const QString& text) {
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (characters == kToolTipLength)
            return text.left(i);
        // A surrogate pair is stepped over whole, so the cut cannot split it: 61 letters, an emoji
        // and a letter are cut at i = 63, after 62 characters.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

// One byte per character; a character Latin-1 cannot hold becomes '?'.
void copyTip(const QString& tip, std::array<char, platform::NotifyIconData::TipCapacity>& field) {
    field.fill('\0');
    std::size_t n = 0;
    for (char32_t c : tip.toUcs4()) {
        // The last byte stays free for the terminating zero that fill() wrote.
        if (n + 1 == field.size())
            break;
        field[n++] = c < 256 ? static_cast<char>(c) : '?';
    }
}

} // namespace

TTrayIcon::TTrayIcon(QObject* owner, platform::Application& app, platform::NotificationArea& shell)
    : QObject(owner), app_(app), shell_(shell) {
    window_ = std::make_unique<platform::MessageWindow>(
        [this](quint32 message, quintptr wParam, qintptr lParam) {
            qintptr result = 0;
            app_.guard([&] { result = TrayWndProc(message, wParam, lParam); });
            return result;
        });
}

TTrayIcon::~TTrayIcon() {
    // Asks for the flag that put the entry there: active_ at run time, showDesigning_ in a
    // designer. window_ still exists here, since members go after this body.
    if ((!designing_ && active_) || (designing_ && showDesigning_))
        app_.guard([this] { DeleteTrayIcon(); });
}

void TTrayIcon::setActive(bool value) {
    if (value == active_)
        return;
    active_ = value;
    if (designing_)
        return;
    if (value)
        AddTrayIcon();
    else
        DeleteTrayIcon();
}

void TTrayIcon::setShowDesigning(bool value) {
    if (!designing_ || value == showDesigning_)
        return;
    showDesigning_ = value;
    if (value)
        AddTrayIcon();
    else
        DeleteTrayIcon();
}

void TTrayIcon::setIcon(const platform::Icon* source) {
    // Icon() hands out icon_ itself; a change made through it reaches the shell only with the next
    // add or modify, not through this call.
    if (source == &icon_)
        return;
    icon_.assign(source);
    ModifyTrayIcon();
}

void TTrayIcon::setToolTip(const QString& value) {
    toolTip_ = cutToolTip(value);
    ModifyTrayIcon();
}

void TTrayIcon::FillIconData() {
    iconData_.cbSize = platform::NotifyIconData::Size;
    iconData_.hWnd = window_->handle();
    iconData_.uID = 0;
    iconData_.uFlags = platform::notify::Message | platform::notify::Icon | platform::notify::Tip;
    iconData_.hIcon = icon_.handle();
    copyTip(toolTip_, iconData_.szTip);
    iconData_.uCallbackMessage = TrayCallbackMessage;
}

bool TTrayIcon::AddTrayIcon() {
    FillIconData();
    const bool accepted = shell_.notifyIcon(platform::NotifyMessage::Add, iconData_);
    // With no tip, a message to the own window has TrayWndProc call setToolTip later, which sends
    // the entry once more as a modify.
    if (toolTip_.isEmpty())
        shell_.postMessage(window_->handle(), TrayRefreshMessage, 0, 0);
    return accepted;
}

bool TTrayIcon::ModifyTrayIcon() {
    FillIconData();
    if (!active_)
        return true;
    return shell_.notifyIcon(platform::NotifyMessage::Modify, iconData_);
}

bool TTrayIcon::DeleteTrayIcon() {
    // Only the window and the id count for a delete, and those never change.
    return shell_.notifyIcon(platform::NotifyMessage::Delete, iconData_);
}

qintptr TTrayIcon::TrayWndProc(quint32 message, quintptr wParam, qintptr lParam) {
    switch (message) {
    case TrayRefreshMessage:
        setToolTip(toolTip_);
        return 0;
    case TrayCallbackMessage:
        switch (lParam) {
        case platform::message::LeftButtonUp:
            if (OnClick)
                OnClick(this);
            break;
        case platform::message::LeftButtonDoubleClick:
            if (OnDblClick)
                OnDblClick(this);
            break;
        case platform::message::RightButtonUp:
            TrayRightClick();
            break;
        default:
            break;
        }
        return 0;
    default:
        return platform::defWindowProc(window_->handle(), message, wParam, lParam);
    }
}

void TTrayIcon::TrayRightClick() {
    // Read before the queue runs, so the menu and OnRightClick get the same point even if the
    // pointer moves meanwhile.
    const QPoint at = shell_.cursorPos();
    if (PopupMenu) {
        // A popup menu here takes the pointer itself, so no window has to be
        // brought to the front first. What waits in the queue runs before it.
        QCoreApplication::processEvents();
        PopupMenu->exec(at);
    }
    if (OnRightClick)
        OnRightClick(this, Qt::RightButton, Qt::NoModifier, at.x(), at.y());
}

} // namespace lembrix::tray
