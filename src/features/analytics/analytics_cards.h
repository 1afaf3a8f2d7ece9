#pragma once

#include "ui/widgets/icons.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QPainter;

namespace vormeld {
class ElidedLabel;
}

namespace vormeld::analytics {

// The status colours of the analytics page.
inline const QColor kIndigo{0x5C, 0x6B, 0xC0};
inline const QColor kGreen{0x4C, 0xAF, 0x50};
inline const QColor kOrange{0xFF, 0x98, 0x00};
inline const QColor kDarkGreen{0x43, 0xA0, 0x47};
inline const QColor kDarkOrange{0xFB, 0x8C, 0x00};
inline const QColor kPaleOrange{0xFF, 0xE0, 0xB2};
inline const QColor kRed{0xF4, 0x43, 0x36};
// Facebook pages, posts and insights.
inline const QColor kFbBlue{0x18, 0x77, 0xF2};

// Paints the page's card over all of `widget` but a shadow's room below it;
// returns the card's box.
QRectF paintCard(QPainter &painter, const QWidget *widget, int radius, const std::optional<QColor> &border = {});

// The page's card: the adaptive card background, rounded, with a soft black
// shadow 3 below it and, when given, a border.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(int radius = 16, std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    std::optional<QColor> m_border;
};

// A rounded box filled with `fill`, with an optional border (pills, chips, badges).
class Tinted : public QFrame
{
    Q_OBJECT
public:
    Tinted(const QColor &fill, std::optional<QColor> border, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    int m_radius;
};

// An icon (18) and a bold title (15), both in `color`, 8 apart.
QWidget *sectionHeader(icons::AppIcon icon, const QString &title, const QColor &color);
// A plain-text label at `units` in `color`.
QLabel *textLabel(const QString &text, qreal units, const QColor &color, int weight = QFont::Normal);
// The same look for text that can be long: one line (or `lines`) ending in an
// ellipsis, the whole text as its tooltip.
ElidedLabel *elidedTextLabel(const QString &text, qreal units, const QColor &color, int weight = QFont::Normal,
                             int lines = 1);

} // namespace vormeld::analytics
