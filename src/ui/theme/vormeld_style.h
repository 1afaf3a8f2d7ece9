#pragma once

#include <QProxyStyle>

class QApplication;

namespace vormeld {

// The application's style: the platform's own, with the parts the style sheet
// cannot draw taken from the theme's palette, so they read in every preset:
// - check box and radio indicators: an outline in the palette's Dark role (the
//   scheme's outline), filled with Highlight (primary) and marked in
//   HighlightedText (on-primary) when checked. The platform style draws them
//   from Window and Base, which vanish on the dark presets' surfaces.
class VormeldStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// Makes VormeldStyle the application's style, once.
void installVormeldStyle(QApplication &app);

} // namespace vormeld
