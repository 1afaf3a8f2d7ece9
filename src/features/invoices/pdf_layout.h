#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace vormeld::pdf {

// A small box layout for printed pages, in points (the writer's resolution is
// 72). A box is told the width it gets and answers its height for that width;
// texts wrap inside their box, so nothing is ever cut off at the side.

struct TextStyle
{
    double size = 11;
    bool bold = false;
    QColor color = Qt::black; // may be translucent
    double letterSpacing = 0;
    Qt::Alignment align = Qt::AlignLeft;
};

// The printed face: Liberation Sans (Helvetica's metrics), glyphs it lacks from
// DejaVu Sans. Loads both from the application's resources once.
QFont pdfFont(const TextStyle &style);

class Box
{
public:
    virtual ~Box() = default;
    // The width the box takes when it may use up to `maxWidth`.
    virtual double naturalWidth(double maxWidth) const { return maxWidth; }
    virtual double height(double width) const = 0;
    virtual void paint(QPainter &painter, QPointF topLeft, double width) const = 0;

    // Where a box too tall for what is left of a page may be cut across: the
    // lowest place at or above `limit` (from the box's top) that cuts no line of
    // text in two; 0 when there is none. A box of one piece is cut only below it.
    virtual double breakBefore(double width, double limit) const { return limit >= height(width) ? limit : 0; }
    // Paints the part between the cuts `from` and `to` (from the box's top), the
    // box's top at `topLeft`: what starts in that part, so that each piece of
    // a box cut across pages is painted once.
    virtual void paintPart(QPainter &painter, QPointF topLeft, double width, double from, double to) const
    {
        if (from <= 0 && 0 < to)
            paint(painter, topLeft, width);
    }
};
using BoxPtr = std::shared_ptr<const Box>;

struct Span
{
    QString text;
    TextStyle style;
};

// Text measured on `device`: one style, or runs of several on one line (the
// first run's alignment holds). Line breaks in the text are kept.
BoxPtr text(QPaintDevice *device, QString text, TextStyle style);
BoxPtr spans(QPaintDevice *device, std::vector<Span> runs);
BoxPtr gap(double height);
// A horizontal line across the width, centred in 16 points of height.
BoxPtr divider(QColor color, double thickness);
// Children stacked, each at its natural width, against the left or right edge.
BoxPtr column(std::vector<BoxPtr> children, Qt::Alignment side = Qt::AlignLeft);
// Two parts pushed to the two ends; when both do not fit, the narrower keeps its
// width up to half and the other wraps in the rest.
BoxPtr spread(BoxPtr left, BoxPtr right, Qt::Alignment vertical = Qt::AlignTop);
// Children sharing the width by weight, aligned to the top.
BoxPtr flexRow(std::vector<std::pair<BoxPtr, double>> cells);
BoxPtr padded(BoxPtr child, QMarginsF margins, QColor fill = QColor(), double radius = 0);
// `width` points against the right edge (all of it when narrower).
BoxPtr alignRight(BoxPtr child, double width);
// The image scaled to `height` and at most `maxWidth`, keeping its proportions.
// A larger image is scaled down to what the box shows at print resolution.
BoxPtr logo(const QImage &image, double height, double maxWidth);

// A table that may continue on further pages: its header is repeated on each.
struct Table
{
    BoxPtr header;
    std::vector<BoxPtr> rows;
    bool lines = true; // 0.5-point lines between rows, a 1-point line under the last
};

// What a document holds, top to bottom: an optional band across the whole
// first page, then blocks, paragraphs and tables inset by `inset` on every side.
// Blocks move whole to the next page; paragraphs and tables break between lines
// and rows. A block or row taller than a page goes on over the next pages, cut
// between its lines of text (a row below the table's header again), so that
// nothing is ever painted into the bottom margin.
class FlowDocument
{
public:
    explicit FlowDocument(QPaintDevice *device, double inset) : m_device(device), m_inset(inset) {}

    void setBand(BoxPtr band) { m_band = std::move(band); }
    void add(BoxPtr block);
    void addParagraph(QString text, TextStyle style);
    void addTable(Table table);

    // Paints every page on `painter`, which is open on `device`.
    void render(QPagedPaintDevice &device, QPainter &painter) const;

private:
    struct Item
    {
        BoxPtr block;
        bool isGap = false;
        QString paragraph;
        TextStyle style;
        std::shared_ptr<Table> table;
    };

    QPaintDevice *m_device;
    double m_inset;
    BoxPtr m_band;
    std::vector<Item> m_items;
};

} // namespace vormeld::pdf
