/*
 * Measures contrast by the WCAG formula and uses it to pick text colours and to correct the
 * selection colour. Every decision rests on contrastRatio(), which compares the luminance of two
 * colours. The selection is corrected once on request and again on each palette change of the
 * application, seen through an event filter that lives as long as the application object.
 */
#include "platform/ui/colours.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>

namespace lembrix::platform {

namespace {

// Undoes the sRGB encoding of one channel, given from 0 to 1, because luminance adds up linear
// light: 0.5 becomes about 0.214.
double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QPalette::ColorRole textRoleOf(QPalette::ColorRole background) {
    switch (background) {
    case QPalette::Window:
        return QPalette::WindowText;
    case QPalette::Button:
        return QPalette::ButtonText;
    case QPalette::Highlight:
        return QPalette::HighlightedText;
    default:
        return QPalette::Text; // Base, AlternateBase
    }
}

class SelectionKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            const QPalette palette = QApplication::palette();
            const QPalette readable = withReadableSelection(palette);
            // Set only when it changes anything: setting it sends this event again.
            if (readable != palette)
                QApplication::setPalette(readable);
        }
        return false;
    }
};

} // namespace

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tie goes to black. A mid grey of 0.5 gives about 5.3 against black and 4.0 against white, so
// its text is black.
QColor textColourFor(const QColor& background) {
    return contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

void setFixedBackground(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles,
                        const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles) {
        palette.setColor(role, colour);
        palette.setColor(textRoleOf(role), textColourFor(colour));
    }
    widget->setPalette(palette);
}

QPalette withReadableSelection(QPalette palette) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QColor selection = palette.color(group, QPalette::Highlight);
        const QColor text = palette.color(group, QPalette::HighlightedText);
        // The direction is settled once, before the selection moves: away from the text, with
        // equal luminance counting as dark text. One darker(111) step divides the brightness by
        // 1.11, taking 200 to about 180.
        const bool lightText = luminance(text) > luminance(selection);
        // A few steps at most: each takes a tenth of the way to black or white.
        for (int step = 0; step < 20 && contrastRatio(selection, text) < kReadableContrast; ++step)
            selection = lightText ? selection.darker(111) : selection.lighter(111);
        if (selection != palette.color(group, QPalette::Highlight))
            palette.setColor(group, QPalette::Highlight, selection);
    }
    return palette;
}

// The application object must exist by now, since it owns the filter. The filter goes in once, but
// the palette in force is checked on every call, as no event announces it.
void keepSelectionReadable() {
    static SelectionKeeper* keeper = [] {
        auto* k = new SelectionKeeper(qApp);
        qApp->installEventFilter(k);
        return k;
    }();
    (void)keeper;
    const QPalette palette = QApplication::palette();
    const QPalette readable = withReadableSelection(palette);
    if (readable != palette)
        QApplication::setPalette(readable);
}

} // namespace lembrix::platform
