#pragma once

#include "ui/theme/control_look.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

#include <chrono>

namespace vormeld {
class ProviderContainer;
}

namespace vormeld::settings {

// The red of a form's error line.
inline const QColor kFormErrorRed(0xFFD32F2Fu);

// A plain-text, word-wrapping label in a text style, named when `name` is given.
QLabel *styledLabel(const QString &text, TextStyle style, const QString &name = {});
// The same in a colour of its own (see style::setTypeStyle), matched by no
// rule of the application sheet.
QLabel *colouredLabel(const QString &text, TextStyle style, const QColor &colour, const QString &name = {});
// A message of `kind` over `anchor` for `duration` on the container's clock, in
// `background` when given instead of the kind's colour.
void showBar(QWidget *anchor, ProviderContainer &container, const QString &text, MessageKind kind,
             std::chrono::milliseconds duration, QColor background = {});

// A label on a painted rounded fill (a badge, a pill); its contents margins
// stand for the padding.
class PillLabel : public QLabel
{
public:
    PillLabel(const QColor &fill, qreal radius, QWidget *parent = nullptr);
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};

// A box painted with rounded corners of `radius`, in `fill` and, when `edge`
// is valid, inside a 1-pixel border of it (which the contents stay inside).
class PaintedBox : public QFrame
{
public:
    PaintedBox(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent = nullptr);
    void setColours(const QColor &fill, const QColor &edge);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_edge;
    qreal m_radius;
};

} // namespace vormeld::settings
