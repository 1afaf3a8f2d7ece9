#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

namespace vormeld {

// A soft drop shadow 2 below the widget, of its shape rounded by `radius`;
// painted under it (painted_shadow.h), so it costs a page nothing while the
// page changes.
void softShadow(QWidget *widget, const QColor &color, int blur = 12, int radius = 0);

// A button filled in the brand colour with its text and icon colour, rounded
// by `radius`. The style sheet states the whole look, so the application's
// button rules (their heights among them) do not mix in.
void styleFilledButton(QPushButton *button, int radius, const QString &padding);

// A page's floating action button: a filled button with a soft shadow of the
// brand colour.
void styleFloatingButton(QPushButton *button, int radius, const QString &padding);

} // namespace vormeld
