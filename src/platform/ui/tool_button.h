#pragma once
// The flat buttons of the toolbars and groups: raised only under the mouse,
// never holding the focus (their keys work from anywhere in the window).
#include <QIcon>
#include <QSize>

class QToolButton;
class QWidget;

namespace lembrix::platform {

// A flat button named `name` on `parent`, without a picture.
QToolButton* toolButton(const char* name, QWidget* parent);
// A flat button of `size` showing `picture` at `pictureSize`.
QToolButton* toolButton(const char* name, const QIcon& picture, QSize size, QSize pictureSize,
                        QWidget* parent);

} // namespace lembrix::platform
