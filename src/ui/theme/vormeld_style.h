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
// - the icon sizes of the platform style (buttons, tool buttons, list and
//   icon views, tab bars, the actions in text fields) follow the text size,
//   as the icons sized by the application do (icons::scaledSide);
// And the keyboard behaviour every control of a kind shares, set as each
// widget is polished, so no screen has to remember it:
// - a push or tool button (any button but a check box or radio button) is
//   pressed by Return and Enter as by Space (Qt's own buttons answer Space
//   only, outside a dialog), and paints the focus ring
//   while it has the focus (the style sheet's buttons draw no focus mark);
// - a scroll area that holds a page is no Tab stop of its own: it would be an
//   invisible one, and the controls inside scroll it into view as they take
//   the focus (installVormeldStyle sees to that for every focus change);
// - a combo box draws its arrow inside its rounded field (unless it draws one
//   of its own, as a label child), and its list of a few items opens tall
//   enough for all of them, with no scroll arrows;
// - Tab leaves a multi-line text field instead of typing a tab into it, so
//   the keyboard is never caught in a form's notes.
class VormeldStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

// Makes VormeldStyle the application's style, once.
void installVormeldStyle(QApplication &app);

} // namespace vormeld
