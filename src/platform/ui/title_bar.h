#pragma once
// Under a Wayland compositor that leaves the window frame to the program, Qt
// draws the title bar itself, and always with a maximise button. A window of
// fixed size gets its own title bar there instead: its icon, its title and
// only the buttons its window flags ask for (minimise, close). Elsewhere (X11,
// a compositor that draws frames) nothing changes.
class QSize;
class QWidget;

namespace lembrix::platform {

// True where Qt would draw the title bar itself.
bool framesDrawnByProgram();

// Run once the window's controls are built: with a title bar of its own, the
// controls move into a client area below it, keeping their positions.
void keepTitleBarButtons(QWidget* window);
// What keepTitleBarButtons does where the program draws the frames.
void addTitleBar(QWidget* window);
// A window of fixed size takes a client area of `size`, below its own title
// bar where it has one.
void setClientSize(QWidget* window, const QSize& size);

} // namespace lembrix::platform
