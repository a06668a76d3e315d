#include "platform/ui/group_frame.h"

#include <QGroupBox>

namespace lembrix::platform {

void setClassicFrame(QGroupBox* box) {
    // Widgets under a style sheet no longer inherit their parent's font, so the
    // sheet hands the box's font (the window's) on to every control in it.
    const QFont font = box->font();
    box->setStyleSheet(
        QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 7px; padding: 0px 1px; }"
            "* { font-family: \"%1\"; font-size: %2px; }")
            .arg(font.family())
            .arg(font.pixelSize()));
}

} // namespace lembrix::platform
