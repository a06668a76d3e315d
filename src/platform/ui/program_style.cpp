#include "platform/ui/program_style.h"

#include <QApplication>
#include <QIcon>

namespace lembrix::platform {

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon();
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void useProgramStyle() {
    QApplication::setStyle(new ProgramStyle); // the application owns it
}

} // namespace lembrix::platform
