#pragma once
// The desktop's style with the program's classic group frame (see
// group_frame.h), drawn here rather than by a style sheet: a sheet makes every
// widget under it go through the style-sheet machinery at start.
//
// It also saves one thing: the extension button of a tool bar, shown only
// when its buttons do not fit, gets no picture. Every tool bar here has a
// fixed size that holds its buttons, and reading the style's picture would
// make Qt try every image-format plugin (and the SVG library) at start.
#include <QProxyStyle>

namespace lembrix::platform {

class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Makes a ProgramStyle the application's style; call once, after the
// QApplication exists and before the first widget.
void useProgramStyle();

} // namespace lembrix::platform
