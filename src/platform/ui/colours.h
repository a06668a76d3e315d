#pragma once
// Colours in pairs: a background the program fixes comes with the text colour
// that reads on it, and a selection the desktop's palette makes too faint to
// read is darkened, so that every text keeps a contrast of at least 4.5:1
// (WCAG AA) under light and dark palettes alike.
#include <QColor>
#include <QPalette>
#include <initializer_list>

class QWidget;

namespace lembrix::platform {

inline constexpr double kReadableContrast = 4.5;

// The WCAG contrast ratio of two colours, from 1 (the same) to 21.
double contrastRatio(const QColor& a, const QColor& b);

// Black or white, whichever reads better on the background.
QColor textColourFor(const QColor& background);

// Sets the background roles to the colour and each one's text role
// (WindowText for Window, Text for Base, ButtonText for Button,
// HighlightedText for Highlight) to the text colour that reads on it, in
// every colour group, so the palette of the desktop cannot split the pair.
void setFixedBackground(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles,
                        const QColor& colour);

// The palette with its selection darkened (or lightened) until its text reads
// on it; the palette as it is when it already does.
QPalette withReadableSelection(QPalette palette);

// Keeps the application's selection readable now and whenever the desktop
// changes its palette.
void keepSelectionReadable();

} // namespace lembrix::platform
