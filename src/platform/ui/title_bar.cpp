/*
 * Decides once per process whether the program must supply the window frame, and rebuilds a window
 * where it must. The window's direct child controls move into a "ClientArea" widget set kBarHeight
 * lower, a TitleBar fills the strip above, and the window turns frameless and grows by the same
 * height. setClientSize later finds that widget by its object name, so the name and kBarHeight tie
 * the functions together. Controls added to the window after addTitleBar are not moved.
 */
#include "platform/ui/title_bar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <wayland-client.h>

namespace lembrix::platform {

namespace {
constexpr int kBarHeight = 26;

// Whether the compositor offers server-side frames (the xdg-decoration global).
bool compositorDrawsFrames() {
    // A short connection of its own, apart from the one Qt holds, closed again before returning.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return true; // no compositor to ask: leave the frame to Qt
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &offered);
    // The globals arrive as events after the registry is requested. The round trip waits until the
    // compositor has answered and runs the listener, so without it `offered` would still be false.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

class TitleBar : public QWidget {
public:
    TitleBar(QWidget* window, Qt::WindowFlags flags) : QWidget(window) {
        setObjectName("TitleBar");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(5, 2, 3, 2);
        row->setSpacing(2);
        auto* icon = new QLabel(this);
        icon->setPixmap(window->windowIcon().pixmap(16, 16));
        row->addWidget(icon);
        title_ = new QLabel(window->windowTitle(), this);
        title_->setAlignment(Qt::AlignCenter);
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
        row->addWidget(title_, 1);
        // The flags come from the caller, because addTitleBar strips these hints from the window
        // itself.
        if (flags & Qt::WindowMinimizeButtonHint)
            row->addWidget(button(QStyle::SP_TitleBarMinButton, "Minimize",
                                  [window] { window->showMinimized(); }));
        if (flags & Qt::WindowCloseButtonHint)
            row->addWidget(
                button(QStyle::SP_TitleBarCloseButton, "Close", [window] { window->close(); }));
        // The title label follows later changes of the window's title; the icon is read once,
        // above.
        connect(window, &QWidget::windowTitleChanged, title_, &QLabel::setText);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
    // A Wayland program cannot place its own window, so the drag is handed to the compositor. The
    // handle is null until the native window exists.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr)
            window()->windowHandle()->startSystemMove();
    }

private:
    template <typename Action>
    QToolButton* button(QStyle::StandardPixmap picture, const char* name, Action action) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(style()->standardIcon(picture, nullptr, this));
        b->setFixedSize(22, 22);
        // Qt's own words for these buttons, in its Brazilian translation.
        const QString text = QCoreApplication::translate("QMdiSubWindow", name);
        b->setAccessibleName(text);
        b->setToolTip(text);
        connect(b, &QToolButton::clicked, this, action);
        return b;
    }
    QLabel* title_;
};
} // namespace

bool framesDrawnByProgram() {
    // Worked out at the first call and kept, so the QGuiApplication must exist by then. The tests
    // run left to right: under X11 the first one fails and no Wayland connection is tried.
    static const bool drawn = QGuiApplication::platformName().startsWith("wayland") &&
                              qEnvironmentVariableIsEmpty("QT_WAYLAND_DISABLE_WINDOWDECORATION") &&
                              !compositorDrawsFrames();
    return drawn;
}

void keepTitleBarButtons(QWidget* window) {
    if (framesDrawnByProgram())
        addTitleBar(window);
}

void setClientSize(QWidget* window, const QSize& size) {
    auto* client = window->findChild<QWidget*>("ClientArea", Qt::FindDirectChildrenOnly);
    if (client == nullptr) {
        window->setFixedSize(size);
        return;
    }
    client->resize(size);
    // The bar's height comes on top: a client area of 300 x 200 makes a window of 300 x 226.
    window->setFixedSize(size.width(), size.height() + kBarHeight);
}

void addTitleBar(QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    const QSize size = window->size();
    // The controls keep their order for Tab.
    QList<QWidget*> tabOrder;
    // The focus chain is a ring that comes back to the window, which ends the loop. Widgets
    // belonging to other windows are left out.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->window() == window)
            tabOrder.append(w);
    auto* client = new QWidget(window);
    client->setObjectName("ClientArea");
    client->setGeometry(0, kBarHeight, size.width(), size.height());
    // A copy of the list, since each setParent below takes a child out of the window's own.
    const QObjectList children = window->children();
    for (QObject* child : children) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control == client || control->isWindow())
            continue;
        // Read before setParent, which hides the control. A control that merely waits for its
        // window's first show is Hidden without ExplicitShowHide, and must not stay hidden
        // afterwards.
        const bool hidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                            control->testAttribute(Qt::WA_WState_Hidden);
        const QRect geometry = control->geometry();
        control->setParent(client);
        // setParent puts the control at 0, 0; its old position holds unchanged because the client
        // area itself is shifted down.
        control->setGeometry(geometry);
        control->setVisible(!hidden);
    }
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Created after the loop, so that the bar is not taken for a control and moved into the client
    // area.
    auto* bar = new TitleBar(window, flags);
    bar->setGeometry(0, 0, size.width(), kBarHeight);
    // Frameless, with none of the frame's hints, which Qt takes to mean a frame.
    window->setWindowFlags((flags & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) |
                           Qt::FramelessWindowHint);
    // setWindowFlags hides a window already on screen, so the caller has to show it after this.
    window->setFixedSize(size.width(), size.height() + kBarHeight);
}

} // namespace lembrix::platform
