/*
 * Adjusts the underlying Qt style in three places: toolbar extension buttons get no icon, a
 * focused tool button gets a dotted frame, and group boxes that hasClassicFrame() picks get a thin
 * rounded frame with the caption set into its top line. For those boxes subControlRect() decides
 * the geometry and drawComplexControl() paints from the same rectangles, so layout and drawing
 * stay in step. Everything else goes to the base style. useProgramStyle() installs it for the
 * whole application.
 */
#include "platform/ui/program_style.h"

#include "platform/ui/colours.h"
#include "platform/ui/group_frame.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleOption>

namespace lembrix::platform {

namespace {
constexpr int kFrameTop = 6;    // the frame's top line, through the caption
constexpr int kCaptionLeft = 7; // where the caption's box begins
// The caption's box: its text begins 3 pixels in and ends 2 pixels short.
constexpr int kCaptionTextLeft = 3;
constexpr int kCaptionTextRight = 2;
constexpr qreal kFrameRadius = 1.5;
} // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon();
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

QRect ProgramStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const {
    // Null unless the option really describes a group box, so box may be read only after the test
    // below.
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr || !hasClassicFrame(widget))
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect frame = option->rect.adjusted(0, kFrameTop, 0, 0);
    switch (subControl) {
    case SC_GroupBoxFrame:
        return frame;
    case SC_GroupBoxContents:
        // One pixel in on each side, clear of the frame's line.
        return frame.adjusted(1, 1, -1, -1);
    case SC_GroupBoxLabel: {
        const QSize text = option->fontMetrics.size(Qt::TextShowMnemonic, box->text);
        // A caption 50 pixels wide gets a box of 3 + 50 + 2 = 55 that starts 7 pixels from the
        // left, so its text starts at 10.
        return {option->rect.left() + kCaptionLeft, option->rect.top(),
                kCaptionTextLeft + text.width() + kCaptionTextRight, text.height()};
    }
    default:
        return {};
    }
}

void ProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    if (control == CC_ToolButton) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // A tool button that holds the focus (the alarm switch, reached with
        // F6) shows it with a dotted frame.
        if (option->state & State_HasFocus) {
            painter->save();
            painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            // An outline drawn with a 1-pixel pen reaches one pixel past the rectangle's width and
            // height; taking 2 off right and bottom leaves an even 1-pixel margin all round.
            painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
        return;
    }
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || box == nullptr || !hasClassicFrame(widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    painter->save();
    // The frame runs behind the caption's box, not through its text.
    if (!box->text.isEmpty())
        painter->setClipRegion(QRegion(option->rect).subtracted(caption));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(QPalette::Mid), 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    // The half pixel puts the line on pixel centres: a frame from 0 to 100 is drawn from 0.5 to
    // 99.5, so its straight sides fill whole pixels instead of blurring over two.
    painter->drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius, kFrameRadius);
    // Must come before the caption is drawn: the clip set above leaves out exactly the caption's
    // box and would hide the text.
    painter->restore();
    if (!box->text.isEmpty())
        drawItemText(painter, caption.adjusted(kCaptionTextLeft, 0, -kCaptionTextRight, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, option->palette,
                     option->state & State_Enabled, box->text, QPalette::WindowText);
}

void useProgramStyle() {
    QApplication::setStyle(new ProgramStyle); // the application owns it
    keepSelectionReadable();
}

} // namespace lembrix::platform
