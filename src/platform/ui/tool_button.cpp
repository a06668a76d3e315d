/*
 * Builds flat buttons in two steps: the overload with a picture starts from the plain one, then
 * fixes the size and sets the icon.
 */
#include "platform/ui/tool_button.h"

#include <QToolButton>

namespace lembrix::platform {

QToolButton* toolButton(const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The object name is what style sheets and findChild select the button by.
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* toolButton(const char* name, const QIcon& picture, QSize size, QSize pictureSize,
                        QWidget* parent) {
    QToolButton* button = toolButton(name, parent);
    button->setFixedSize(size);
    button->setIconSize(pictureSize);
    button->setIcon(picture);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace lembrix::platform
