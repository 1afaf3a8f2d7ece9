/*
 * Lays out a document as a tree of boxes and paints it over pages. A box reports its height for a
 * width, names the lowest place where it can be cut above a limit, and paints the part between two
 * cuts; containers pass these questions on, shifted to each child's own top. FlowDocument collects
 * blocks, paragraphs and tables, and render walks them with one cursor, opening pages as they
 * fill. Nothing caches a layout, so measuring, cutting and painting must use the same width, or
 * the cuts would fall inside lines.
 */
#include "features/invoices/pdf_layout.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// The fonts are compiled into this library; a static library needs them named.
static void initPdfFontResources()
{
    // The macro cannot be used inside a namespace, which is why this function stands outside
    // vormeld::pdf.
    Q_INIT_RESOURCE(vormeld_invoice_fonts);
}

namespace vormeld::pdf {

namespace {

// The room above and below a divider's line.
constexpr double kDividerHeight = 16;
// What a printed logo keeps per point: 300 pixels per inch.
constexpr double kPrintPixelsPerPoint = 300.0 / 72.0;
// How far apart two places may be and still be one cut (sums of line heights
// taken in another order differ in their last bits).
constexpr double kCutSlack = 0.01;
// The room a row cut across pages keeps below the header where it goes on,
// as its cells keep above their first line.
constexpr double kContinuedRowGap = 6;

void loadFonts()
{
    // The initialiser of a local static runs once, so the fonts are registered at the first
    // pdfFont call and later calls skip the work.
    static const bool loaded = [] {
        initPdfFontResources();
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/LiberationSans-Bold.ttf"));
        return true;
    }();
    Q_UNUSED(loaded);
}

QString withLineBreaks(QString text)
{
    // The pair has to go first: "a\r\nb" then gives one break, while replacing "\r" first would
    // give two. The end result is the Unicode line separator, since QTextLayout does not break a
    // line at "\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// One run of text, or several, laid out for one width.
class TextBox final : public Box
{
public:
    // There must be at least one run, because the base font, the alignment and the pen colour come
    // from the first.
    TextBox(QPaintDevice *device, std::vector<Span> runs) : m_device(device), m_runs(std::move(runs))
    {
        for (Span &run : m_runs)
            run.text = withLineBreaks(run.text);
    }

    double naturalWidth(double maxWidth) const override
    {
        // Measures the widest line after wrapping at maxWidth and rounds it up to hundredths with
        // one to spare. A widest line of 50.123 becomes ceil(5013.3) / 100 = 50.14, unless
        // maxWidth is smaller.
        const auto layout = layOut(maxWidth);
        double widest = 0;
        for (int i = 0; i < layout->lineCount(); ++i)
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        // A hair more, so that laying out again at this width wraps the same way.
        return std::min(maxWidth, std::ceil(widest * 100 + 1) / 100);
    }

    double height(double width) const override
    {
        const auto layout = layOut(width);
        return layout->lineCount() == 0 ? 0 : layout->boundingRect().height();
    }

    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        const auto layout = layOut(width);
        painter.setPen(m_runs.front().style.color);
        layout->draw(&painter, topLeft);
    }

    double breakBefore(double width, double limit) const override
    {
        // Returns the end of the last line that fits wholly above the limit. With three lines of
        // 12, a limit of 30 gives 24 and a limit of 10 gives 0, meaning that nothing fits. A limit
        // at or below the text's end comes back unchanged, so this box does not hold back a cut
        // made for its neighbours.
        const auto layout = layOut(width);
        if (layout->lineCount() == 0 || limit >= layout->boundingRect().height())
            return limit;
        double cut = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double end = line.y() + line.height();
            if (end > limit + kCutSlack)
                break;
            cut = end;
        }
        return cut;
    }

    void paintPart(QPainter &painter, QPointF topLeft, double width, double from, double to) const override
    {
        const auto layout = layOut(width);
        painter.setPen(m_runs.front().style.color);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line belongs to the part in which its top lies. The slack stands on both sides of
            // the test, so a line at 24 with a cut at 24.000001 goes to the part after the cut and
            // not to the one before: neighbouring parts neither repeat nor lose a line.
            if (line.y() + kCutSlack >= from && line.y() + kCutSlack < to)
                line.draw(&painter, topLeft);
        }
    }

    // Builds a fresh layout at each call. The same width gives the same lines, which is what lets
    // a cut found by breakBefore match the lines that paintPart draws.
    std::unique_ptr<QTextLayout> layOut(double width) const
    {
        QString all;
        QList<QTextLayout::FormatRange> formats;
        for (const Span &run : m_runs) {
            QTextLayout::FormatRange range;
            // A run's range starts at the length of the text joined so far, so it must be taken
            // before the run is appended.
            range.start = int(all.size());
            range.length = int(run.text.size());
            range.format.setFont(pdfFont(run.style));
            range.format.setForeground(run.style.color);
            formats.append(range);
            all += run.text;
        }
        auto layout = std::make_unique<QTextLayout>(all, pdfFont(m_runs.front().style), m_device);
        QTextOption option(m_runs.front().style.align);
        // A word wider than the line is broken inside rather than running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        // A single run needs no ranges: the base font covers it, and its colour comes from the pen
        // that the painting code sets.
        if (m_runs.size() > 1)
            layout->setFormats(formats);
        else
            layout->setFormats({});
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // QTextLayout leaves placing the lines to its caller, so each one is set below the
            // last. The width is kept at 1 or more, so a box squeezed to nothing still lays out.
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        return layout;
    }

private:
    QPaintDevice *m_device;
    std::vector<Span> m_runs;
};

// Takes up height and paints nothing. FlowDocument::add recognises this type, because render
// treats a gap between blocks differently from a block with content.
class GapBox final : public Box
{
public:
    explicit GapBox(double height) : m_height(height) {}
    double naturalWidth(double) const override { return 0; }
    double height(double) const override { return m_height; }
    void paint(QPainter &, QPointF, double) const override {}

private:
    double m_height;
};

void drawLine(QPainter &painter, double x, double y, double width, const QColor &color, double thickness)
{
    // The given y is the middle of the line: a thickness of 1 at y = 100 covers 99.5 to 100.5.
    painter.fillRect(QRectF(x, y - thickness / 2, width, thickness), color);
}

class DividerBox final : public Box
{
public:
    DividerBox(QColor color, double thickness) : m_color(color), m_thickness(thickness) {}
    double height(double) const override { return kDividerHeight; }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        drawLine(painter, topLeft.x(), topLeft.y() + kDividerHeight / 2, width, m_color, m_thickness);
    }

private:
    QColor m_color;
    double m_thickness;
};

class ColumnBox final : public Box
{
public:
    // Stacks its children from the top. Each is laid out at its own natural width and not at the
    // column's, and height, breakBefore and paintPart all have to do this alike.
    ColumnBox(std::vector<BoxPtr> children, Qt::Alignment side) : m_children(std::move(children)), m_side(side) {}

    double naturalWidth(double maxWidth) const override
    {
        double widest = 0;
        for (const BoxPtr &child : m_children)
            widest = std::max(widest, child->naturalWidth(maxWidth));
        return widest;
    }
    double height(double width) const override
    {
        double sum = 0;
        for (const BoxPtr &child : m_children)
            sum += child->height(child->naturalWidth(width));
        return sum;
    }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        paintPart(painter, topLeft, width, 0, height(width));
    }
    // Between two children, or inside the child that the limit falls in.
    double breakBefore(double width, double limit) const override
    {
        double y = 0;
        for (const BoxPtr &child : m_children) {
            const double w = child->naturalWidth(width);
            const double h = child->height(w);
            // The limit is passed on relative to the child's top. With children 20 and 40 high and
            // a limit of 30, the second is asked for a cut at 10; if its lines are 12 high it
            // answers 0, and the cut falls at 20, between the two.
            if (y + h > limit)
                return y + child->breakBefore(w, limit - y);
            y += h;
        }
        return limit;
    }
    void paintPart(QPainter &painter, QPointF topLeft, double width, double from, double to) const override
    {
        double y = 0;
        for (const BoxPtr &child : m_children) {
            const double w = child->naturalWidth(width);
            // Only a right-hand side moves the children; with any other alignment they start at
            // the left edge.
            const double x = m_side & Qt::AlignRight ? topLeft.x() + width - w : topLeft.x();
            // The part is moved into the child's coordinates and may begin above the child or end
            // below it: for a child at 20, the part from 24 to 50 becomes 4 to 30.
            child->paintPart(painter, QPointF(x, topLeft.y() + y), w, from - y, to - y);
            y += child->height(w);
        }
    }

private:
    std::vector<BoxPtr> m_children;
    Qt::Alignment m_side;
};

// Puts one box at the left edge and one at the right, each at the width that widths() gives it.
// The taller one sets the height, and with AlignVCenter the other is centred against it.
class SpreadBox final : public Box
{
public:
    SpreadBox(BoxPtr left, BoxPtr right, Qt::Alignment vertical)
        : m_left(std::move(left)), m_right(std::move(right)), m_vertical(vertical)
    {
    }

    double height(double width) const override
    {
        const auto [l, r] = widths(width);
        return std::max(m_left->height(l), m_right->height(r));
    }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        const auto [l, r] = widths(width);
        const double total = height(width);
        const auto top = [&](double h) {
            return m_vertical & Qt::AlignVCenter ? topLeft.y() + (total - h) / 2 : topLeft.y();
        };
        m_left->paint(painter, QPointF(topLeft.x(), top(m_left->height(l))), l);
        m_right->paint(painter, QPointF(topLeft.x() + width - r, top(m_right->height(r))), r);
    }

private:
    // Both at their natural widths when they fit; else the narrower keeps its
    // own up to half of what is left beside a small gutter, the other the rest.
    std::pair<double, double> widths(double width) const
    {
        constexpr double kGutter = 16;
        const double l = m_left->naturalWidth(width);
        const double r = m_right->naturalWidth(width);
        if (l + r <= width)
            return {l, r};
        // With a width of 500 and natural widths of 400 and 150, the room is 484. The right box is
        // within half of it (242) and keeps 150, and the left one wraps at 334. When both exceed
        // 242, each gets 242.
        const double room = std::max(0.0, width - kGutter);
        if (r <= room / 2)
            return {room - r, r};
        if (l <= room / 2)
            return {l, room - l};
        return {room / 2, room / 2};
    }

    BoxPtr m_left;
    BoxPtr m_right;
    Qt::Alignment m_vertical;
};

class FlexRowBox final : public Box
{
public:
    // Cell widths are shares of the summed weights: weights 3 and 1 over a width of 400 give 300
    // and 100. The sum is divided by, so it must not be zero.
    explicit FlexRowBox(std::vector<std::pair<BoxPtr, double>> cells) : m_cells(std::move(cells))
    {
        for (const auto &cell : m_cells)
            m_weights += cell.second;
    }

    double height(double width) const override
    {
        double tallest = 0;
        for (const auto &[box, weight] : m_cells)
            tallest = std::max(tallest, box->height(width * weight / m_weights));
        return tallest;
    }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        paintPart(painter, topLeft, width, 0, height(width));
    }
    // The lowest cut that every cell allows.
    double breakBefore(double width, double limit) const override
    {
        double cut = limit;
        // A cut lowered for one cell may fall inside a line of a cell asked earlier, so the round
        // repeats until none objects. With lines of 12 and of 8 and a limit of 46, the first round
        // goes to 36 and then 32, the second to 24, where both have a line end, and the third
        // changes nothing.
        for (bool lowered = true; lowered && cut > 0;) {
            lowered = false;
            for (const auto &[box, weight] : m_cells) {
                const double allowed = box->breakBefore(width * weight / m_weights, cut);
                if (allowed < cut) {
                    cut = allowed;
                    lowered = true;
                }
            }
        }
        return std::max(0.0, cut);
    }
    void paintPart(QPainter &painter, QPointF topLeft, double width, double from, double to) const override
    {
        double x = topLeft.x();
        for (const auto &[box, weight] : m_cells) {
            const double w = width * weight / m_weights;
            // The cells all start at the row's top, so each gets the same part unshifted.
            box->paintPart(painter, QPointF(x, topLeft.y()), w, from, to);
            x += w;
        }
    }

private:
    std::vector<std::pair<BoxPtr, double>> m_cells;
    double m_weights = 0;
};

class PaddedBox final : public Box
{
public:
    PaddedBox(BoxPtr child, QMarginsF margins, QColor fill, double radius)
        : m_child(std::move(child)), m_margins(margins), m_fill(fill), m_radius(radius)
    {
    }

    double naturalWidth(double maxWidth) const override
    {
        // The child is measured within the margins, and the margins are then added back, up to the
        // width on offer.
        return std::min(maxWidth, m_child->naturalWidth(inner(maxWidth)) + horizontal());
    }
    double height(double width) const override
    {
        return m_child->height(inner(width)) + m_margins.top() + m_margins.bottom();
    }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        fill(painter, topLeft, width);
        m_child->paint(painter, topLeft + QPointF(m_margins.left(), m_margins.top()), inner(width));
    }
    double breakBefore(double width, double limit) const override
    {
        if (limit >= height(width))
            return limit;
        // With a top margin of 6, a limit of 40 and lines of 12, the child is asked at 34 and
        // answers 24, so the cut is 30. When the child can show nothing the answer is 0 and not 6;
        // otherwise a page would end with an empty strip of margin.
        const double cut = m_child->breakBefore(inner(width), limit - m_margins.top());
        return cut > 0 ? cut + m_margins.top() : 0;
    }
    void paintPart(QPainter &painter, QPointF topLeft, double width, double from, double to) const override
    {
        if (m_fill.isValid()) {
            const double top = std::max(0.0, from);
            painter.save();
            // The full background is painted but clipped to this part, so rounded corners appear
            // only at the box's real ends and not at a cut. Intersecting keeps the clip that
            // render has set.
            painter.setClipRect(QRectF(topLeft.x(), topLeft.y() + top, width, std::min(height(width), to) - top),
                                Qt::IntersectClip);
            fill(painter, topLeft, width);
            painter.restore();
        }
        m_child->paintPart(painter, topLeft + QPointF(m_margins.left(), m_margins.top()), inner(width),
                           from - m_margins.top(), to - m_margins.top());
    }

private:
    void fill(QPainter &painter, QPointF topLeft, double width) const
    {
        if (!m_fill.isValid())
            return;
        const QRectF area(topLeft, QSizeF(width, height(width)));
        if (m_radius > 0) {
            QPainterPath path;
            path.addRoundedRect(area, m_radius, m_radius);
            painter.fillPath(path, m_fill);
        } else {
            painter.fillRect(area, m_fill);
        }
    }

    double horizontal() const { return m_margins.left() + m_margins.right(); }
    // At least 1, so margins wider than the box do not give the child a negative width.
    double inner(double width) const { return std::max(1.0, width - horizontal()); }

    BoxPtr m_child;
    QMarginsF m_margins;
    QColor m_fill;
    double m_radius;
};

class AlignRightBox final : public Box
{
public:
    AlignRightBox(BoxPtr child, double width) : m_child(std::move(child)), m_width(width) {}
    double height(double width) const override { return m_child->height(std::min(width, m_width)); }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        // The child gets the fixed width, or the whole width where there is less room.
        const double w = std::min(width, m_width);
        m_child->paint(painter, QPointF(topLeft.x() + width - w, topLeft.y()), w);
    }

private:
    BoxPtr m_child;
    double m_width;
};

class LogoBox final : public Box
{
public:
    LogoBox(const QImage &image, double height, double maxWidth) : m_height(height)
    {
        // Fits the image into maxWidth by height without distortion: 1000 by 500 pixels into 120
        // by 40 gives 80 by 40 points.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(maxWidth, height), Qt::KeepAspectRatio);
        m_size = fitted;
        const QSize printed(int(std::ceil(fitted.width() * kPrintPixelsPerPoint)),
                            int(std::ceil(fitted.height() * kPrintPixelsPerPoint)));
        // Pixels beyond print resolution are dropped to keep the output small: 80 by 40 points
        // need 334 by 167 pixels. An image within that in both directions is kept as it is, never
        // enlarged.
        m_image = image.width() > printed.width() || image.height() > printed.height()
                      ? image.scaled(printed, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : image;
    }

    double naturalWidth(double maxWidth) const override { return std::min(maxWidth, m_size.width()); }
    double height(double) const override { return m_height; }
    void paint(QPainter &painter, QPointF topLeft, double width) const override
    {
        // Fitted again, as the box may be painted narrower than it asked for. The box keeps its
        // full height, so a logo of 120 by 30 in a height of 40 sits 5 below the top.
        const QSizeF size = m_size.scaled(QSizeF(width, m_height), Qt::KeepAspectRatio);
        const QPointF offset((width - size.width()) / 2, (m_height - size.height()) / 2);
        painter.drawImage(QRectF(topLeft + offset, size), m_image);
    }

private:
    QImage m_image;
    QSizeF m_size;
    double m_height;
};

} // namespace

QFont pdfFont(const TextStyle &style)
{
    loadFonts();
    QFont font;
    // The second family supplies characters that the first has no glyph for.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(style.size);
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    // Hinting would fit glyphs to a pixel grid; without it text widths scale evenly with the size.
    font.setHintingPreference(QFont::PreferNoHinting);
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

BoxPtr text(QPaintDevice *device, QString text, TextStyle style)
{
    return std::make_shared<TextBox>(device, std::vector<Span>{{std::move(text), style}});
}

BoxPtr spans(QPaintDevice *device, std::vector<Span> runs)
{
    return std::make_shared<TextBox>(device, std::move(runs));
}

BoxPtr gap(double height)
{
    return std::make_shared<GapBox>(height);
}

BoxPtr divider(QColor color, double thickness)
{
    return std::make_shared<DividerBox>(color, thickness);
}

BoxPtr column(std::vector<BoxPtr> children, Qt::Alignment side)
{
    return std::make_shared<ColumnBox>(std::move(children), side);
}

BoxPtr spread(BoxPtr left, BoxPtr right, Qt::Alignment vertical)
{
    return std::make_shared<SpreadBox>(std::move(left), std::move(right), vertical);
}

BoxPtr flexRow(std::vector<std::pair<BoxPtr, double>> cells)
{
    return std::make_shared<FlexRowBox>(std::move(cells));
}

BoxPtr padded(BoxPtr child, QMarginsF margins, QColor fill, double radius)
{
    return std::make_shared<PaddedBox>(std::move(child), margins, fill, radius);
}

BoxPtr alignRight(BoxPtr child, double width)
{
    return std::make_shared<AlignRightBox>(std::move(child), width);
}

BoxPtr logo(const QImage &image, double height, double maxWidth)
{
    return std::make_shared<LogoBox>(image, height, maxWidth);
}

void FlowDocument::add(BoxPtr block)
{
    Item item;
    // Must be read before the move on the next line, which leaves `block` empty.
    item.isGap = dynamic_cast<const GapBox *>(block.get()) != nullptr;
    item.block = std::move(block);
    m_items.push_back(std::move(item));
}

// Kept as text and not as a box, so that render can place it line by line. An item with neither
// block nor table is taken for a paragraph.
void FlowDocument::addParagraph(QString text, TextStyle style)
{
    Item item;
    item.paragraph = std::move(text);
    item.style = style;
    m_items.push_back(std::move(item));
}

void FlowDocument::addTable(Table table)
{
    Item item;
    item.table = std::make_shared<Table>(std::move(table));
    m_items.push_back(std::move(item));
}

void FlowDocument::render(QPagedPaintDevice &device, QPainter &painter) const
{
    // The full sheet in points, without the page layout's margins; the only margin is m_inset,
    // taken off here on each side.
    const QSizeF page = device.pageLayout().fullRect(QPageLayout::Point).size();
    const double x = m_inset;
    const double width = page.width() - 2 * m_inset;
    const double top = m_inset;
    const double bottom = page.height() - m_inset;

    double y = top;
    if (m_band) {
        // The band is painted once, on the first page, from the sheet's corner and over its full
        // width. The page still counts as empty below it, so a gap that comes first is skipped
        // there too.
        m_band->paint(painter, QPointF(0, 0), page.width());
        y = m_band->height(page.width()) + m_inset;
    }
    // Whether anything stands on this page yet below its top margin.
    bool pageEmpty = true;
    const auto newPage = [&] {
        device.newPage();
        y = top;
        pageEmpty = true;
    };
    // Paints `box` at the cursor, as much as fits above the bottom margin, cut
    // where the box allows; `breakPage` goes on to the next page.
    const auto paintAcross = [&](const Box &box, const std::function<void()> &breakPage) {
        // `fresh` is kept apart from pageEmpty because a table's header fills the page before the
        // row has shown anything. It is set by hand after each break, since then this box has
        // nothing on the page.
        const double h = box.height(width);
        // Whether this page holds nothing of the box's own line above it yet.
        bool fresh = pageEmpty;
        for (double from = 0; from < h;) {
            // Takes the whole rest if it fits, else asks for a cut at the margin in the box's own
            // coordinates. A box 300 high at y = 700 with the bottom at 800 is asked at 100; if it
            // answers 96, the next page goes on from 96 and has 204 left to place.
            double to = y + (h - from) <= bottom ? h : box.breakBefore(width, from + (bottom - y));
            // No progress here means a new page, but only once: on a fresh page the cut is forced
            // instead, by at least 1, or the loop would open pages forever.
            if (to <= from + kCutSlack) {
                if (!fresh) {
                    breakPage();
                    fresh = true;
                    continue;
                }
                // Not even one line fits on a page: cut at the margin.
                to = std::min(h, from + std::max(1.0, bottom - y));
            }
            painter.save();
            // The clip holds a forced cut inside the margins. Painting from y - from brings the
            // part's start to the cursor: at y = 40 and from = 96 the box's top lies at -56, above
            // the sheet.
            painter.setClipRect(QRectF(0, y, page.width(), bottom - y));
            box.paintPart(painter, QPointF(x, y - from), width, from, to);
            painter.restore();
            y += to - from;
            pageEmpty = false;
            from = to;
            if (from < h) {
                breakPage();
                fresh = true;
            }
        }
    };
    const auto place = [&](const Box &box) {
        const double h = box.height(width);
        // A block that fits on a page of its own moves there whole. A taller one would be cut
        // anyway, so it starts in the room left here.
        if (y + h > bottom && !pageEmpty && h <= bottom - top)
            newPage();
        paintAcross(box, newPage);
    };

    for (const Item &item : m_items) {
        if (item.block) {
            if (item.isGap) {
                const double h = item.block->height(width);
                // A gap that does not fit is dropped together with the page break, and one on an
                // empty page is skipped, so content starts at the top margin.
                if (y + h > bottom)
                    newPage(); // a gap never starts a page
                else if (!pageEmpty)
                    y += h;
                continue;
            }
            place(*item.block);
        } else if (item.table) {
            const Table &table = *item.table;
            const double headerHeight = table.header->height(width);
            const auto endSegment = [&] {
                if (table.lines)
                    drawLine(painter, x, y, width, QColor(0xB0BEC5), 1);
            };
            const auto header = [&] {
                table.header->paint(painter, QPointF(x, y), width);
                y += headerHeight;
            };
            // The header stays with its first row, or with the first piece of
            // a row too tall for any page.
            bool firstFits = true;
            if (!table.rows.empty()) {
                const Box &first = *table.rows.front();
                const double room = bottom - y - headerHeight;
                const double h = first.height(width);
                // With the bottom at 800, the top at 40 and a header of 24, a row may be 736 high
                // and still stay whole. At y = 700 the room is 76: a first row of 50 fits, while
                // one of 90 takes the header along to the next page. A row above 736 only needs
                // room for its first piece.
                firstFits = h > bottom - top - headerHeight ? first.breakBefore(width, room) > 0 : h <= room;
            }
            if (!firstFits && !pageEmpty)
                newPage();
            header();
            // The header is painted directly and not through paintAcross, so the page has to be
            // marked as used here.
            pageEmpty = false;
            const auto rowLine = [&] {
                if (table.lines)
                    drawLine(painter, x, y, width, QColor(0xCFD8DC), 0.5);
            };
            const auto continueTable = [&] {
                // The closing line belongs at the present cursor, so it is drawn before newPage
                // moves both page and cursor.
                endSegment();
                newPage();
                header();
                pageEmpty = false;
            };
            for (const BoxPtr &row : table.rows) {
                // A row that fits below the header of a new page moves there
                // whole; a taller one starts here and goes on below the header
                // of the next pages.
                const double h = row->height(width);
                // Measured against a page that already carries the repeated header, since that is
                // what the row would find there.
                if (y + h > bottom && h <= bottom - top - headerHeight)
                    continueTable();
                rowLine();
                // When a row is cut, the break has to close the table, repeat the header and draw
                // the row's line again; a plain newPage would let the row go on without them.
                paintAcross(*row, [&] {
                    continueTable();
                    rowLine();
                    y += kContinuedRowGap;
                });
            }
            // A table without rows prints its header alone, with no closing line.
            if (!table.rows.empty())
                endSegment();
        } else {
            // Laid out once for the full width, then placed line by line, so a long paragraph can
            // break between any two lines.
            const TextBox box(m_device, {{item.paragraph, item.style}});
            const auto layout = box.layOut(width);
            // The layout of a single run carries no colour of its own, so the pen decides it.
            painter.setPen(item.style.color);
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // On an empty page the line is drawn even if it is too tall, as another page would
                // offer no more room.
                if (y + line.height() > bottom && !pageEmpty)
                    newPage();
                // Each line at the cursor, wherever the layout placed it.
                line.draw(&painter, QPointF(x, y - line.y()));
                y += line.height();
                pageEmpty = false;
            }
        }
    }
}

} // namespace vormeld::pdf
