/*
 * Draws the dashboard's cards, pills, tiles and section headers. Box paints the rounded background
 * of the cards, pills and tiles; a tappable one reports taps through a signal that its owner
 * connects. The tiles take a row in their constructor and ask the text functions for its strings
 * and colours, so new data or a new day means making new tiles. The free functions at the end make
 * the parentless pieces that sections are composed of, and clearLayout takes a section apart again
 * before it is refilled.
 */
#include "features/dashboard/dashboard_views.h"

#include "features/dashboard/dashboard_texts.h"
#include "features/mail/mail_widgets.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/floating_button.h"
#include "ui/widgets/tappable.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vormeld::dashboard {

using icons::AppIcon;

namespace {

// A plain-text label at `units`, in `colour` when given.
template<typename L = QLabel>
L *textLabel(const QString &text, qreal units, int weight, const char *name,
             const std::optional<QColor> &colour = std::nullopt)
{
    // `L` lets the same code make a QLabel or an ElidedLabel. Plain text is forced because names,
    // subjects and messages come from data: QLabel would otherwise guess the format and render
    // something like "<b>" as markup.
    auto *label = new L(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::unitFont(units, weight));
    label->setObjectName(QLatin1String(name));
    if (colour)
        setLabelColour(label, *colour);
    return label;
}

// The same in one of the adaptive text colours.
template<typename L = QLabel>
L *textLabel(const QString &text, qreal units, int weight, const char *name, TextColor role)
{
    // No colour is passed on, so the first overload leaves the palette alone and the role alone
    // decides.
    L *label = textLabel<L>(text, units, weight, name);
    setTextColor(label, role);
    return label;
}

// One line cut with an ellipsis; text() stays whole.
template<typename Colour = std::optional<QColor>>
ElidedLabel *lineLabel(const QString &text, qreal units, int weight, const char *name, const Colour &colour = {})
{
    // The type of `colour` picks the overload: a QColor converts to the optional one, a TextColor
    // goes to the role one. Left out, it is an empty optional and the label keeps its default
    // colour.
    return textLabel<ElidedLabel>(text, units, weight, name, colour);
}

// The row layout of a tile.
QHBoxLayout *rowLayout(QWidget *tile, const QMargins &margins, int spacing)
{
    // The layout is installed on the tile at once, and a widget takes only one, so call this once
    // for each tile.
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// The icon centred on a square tinted with its colour.
Box *iconSquare(AppIcon icon, const QColor &colour, qreal tint, int side, int iconSide, int radius)
{
    // Not tappable, since it is only decoration inside a tile. The full colour goes to the icon
    // and the tinted one to the fill, so the two match.
    auto *square = new Box(style::withAlpha(colour, tint), radius, false);
    square->setFixedSize(side, side);
    auto *layout = new QHBoxLayout(square);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel(icon, colour, iconSide), 0, Qt::AlignCenter);
    return square;
}

QVBoxLayout *column(int spacing)
{
    // Made without a parent; it belongs to the tile only once the caller adds it to the tile's
    // layout.
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A text of at most `maxLines` lines at the label's width, the last cut with an
// ellipsis when the text goes on; text() stays whole.
class ClampedLabel : public QLabel
{
public:
    ClampedLabel(const QString &text, int maxLines) : QLabel(text), m_maxLines(maxLines)
    {
        setTextFormat(Qt::PlainText);
        // Ignoring the width hint keeps a long text from widening its card; the layout decides the
        // width, and the text wraps to it when painted.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Asks for the full number of lines, while the minimum below accepts a single one, so a low
    // card can squeeze the label. Both follow the font set at the time of asking.
    QSize sizeHint() const override { return {0, fontMetrics().lineSpacing() * m_maxLines}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics = fontMetrics();
        const int width = contentsRect().width();
        // Counts the whole lines that fit. With a line spacing of 15 and a height of 40, 40 / 15
        // gives 2, so two of three allowed lines are drawn. A height below one line gives 0, which
        // is raised to 1.
        const int fitting = std::max(1, std::min(m_maxLines, contentsRect().height() / metrics.lineSpacing()));
        QTextLayout layout(text(), font());
        // createLine may only be called between beginLayout and endLayout.
        layout.beginLayout();
        int y = contentsRect().top();
        for (int n = 0; n < fitting; ++n) {
            QTextLine line = layout.createLine();
            // The text has run out before the permitted lines did.
            if (!line.isValid())
                break;
            // The width must be set before textLength is read, since it decides where the line
            // breaks.
            line.setLineWidth(width);
            const QString part = text().mid(line.textStart(), line.textLength());
            // True only on the last line that fits, and only if text remains: a line covering
            // characters 20 to 39 of 60 is cut, one that ends at 60 is drawn as it is.
            const bool last = n == fitting - 1 && line.textStart() + line.textLength() < text().size();
            // The cut starts from everything left, not just from this line's part; that part fits
            // the width already and would get no ellipsis. simplified() turns line breaks in the
            // rest into spaces.
            const QString shown =
                last ? metrics.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, width) : part;
            // Trimming drops the blank at which the line was wrapped.
            painter.drawText(QRect(contentsRect().left(), y, width, metrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter, shown.trimmed());
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int m_maxLines;
};

// A text that runs an action: the primary colour at 85 %, underlined at 50 %.
class LinkButton : public QAbstractButton
{
public:
    // The colour is fixed at construction; a header has to be made again to take another one.
    LinkButton(const QString &text, const QColor &colour) : m_colour(colour)
    {
        setText(text);
        setFont(style::unitFont(13));
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 6);
    }
    QSize sizeHint() const override
    {
        // The extra 8 in width are the 4 that painting leaves free on each side; change both
        // together.
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRect area = rect().adjusted(4, 0, -4, 0);
        // Centres the text by its ascent and descent. At height 24, ascent 12 and descent 4 the
        // baseline is (24 + 12 - 4) / 2 = 16, so the text spans 4 to 20.
        const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
        // Pressing dims the text; keyboard focus, further down, strengthens the underline instead,
        // so the two states can be told apart.
        painter.setPen(style::withAlpha(m_colour, isDown() ? 0.6 : 0.85));
        painter.drawText(QPoint(area.left(), baseline), text());
        painter.setPen(QPen(style::withAlpha(m_colour, hasFocus() ? 0.85 : 0.5), 1));
        const int underline = baseline + metrics.underlinePos();
        painter.drawLine(area.left(), underline, area.left() + metrics.horizontalAdvance(text()), underline);
    }

private:
    QColor m_colour;
};

} // namespace

// ---- Box

Box::Box(const QColor &fill, int radius, bool tappable, QWidget *parent)
    : QFrame(parent), m_fill(fill), m_radius(radius), m_tappable(tappable)
{
    // A box made with `tappable` false is not wired up here, so connecting to its tapped signal
    // would bring nothing.
    if (tappable) {
        makeTappable(this, [this] { emit tapped(); }, TapKeys::EnterAndSpace, radius);
        setAttribute(Qt::WA_Hover);
    }
}

void Box::paintEvent(QPaintEvent *)
{
    // Paints the whole background itself and does not call QFrame, so frame styles set on a box
    // have no effect.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_border ? QPen(*m_border, 1) : QPen(Qt::NoPen));
    QColor fill = m_fill;
    // Entering sets m_hovered on plain boxes as well, so the tappable check is what keeps cards
    // and pills from lighting up.
    if (m_tappable && m_hovered)
        fill = style::composite(style::withAlpha(style::currentScheme().primary, 0.06), fill);
    painter.setBrush(fill);
    // The radius never exceeds half the shorter side: a box 16 high with a radius of 14 is drawn
    // with 8.
    const double radius = std::min<double>(m_radius, std::min(width(), height()) / 2.0);
    // A pen one pixel wide is centred on the outline. Moving the rectangle in by half a pixel
    // keeps the border inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Box::enterEvent(QEnterEvent *event)
{
    // The state changes before update(), whose repaint comes later and reads it.
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void Box::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

// ---- SectionHeader

SectionHeader::SectionHeader(const QString &title, AppIcon icon, const std::optional<QString> &actionLabel,
                             std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    // The theme's colour is read once, so icon, title and link match but do not follow a later
    // change by themselves.
    const QColor primary = style::currentScheme().primary;
    QHBoxLayout *layout = rowLayout(this, {0, 0, 0, 0}, 8);
    layout->addWidget(iconLabel(icon, primary, 18));
    // The title takes the spare width, which pushes the link to the right edge.
    layout->addWidget(textLabel(title, 15, QFont::Bold, "sectionTitle", primary), 1);
    // Both a label and a function are needed. The appointment overview passes neither and gets a
    // header without a button. The function is tested here, before it is moved into the
    // connection.
    if (actionLabel && action) {
        auto *button = new LinkButton(*actionLabel, primary);
        button->setObjectName(QStringLiteral("sectionAction"));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        layout->addWidget(button);
    }
}

// ---- GlassCard

GlassCard::GlassCard(QWidget *content, QWidget *parent) : Box(VormeldAdaptive(parent).cardBg(), 16, false, parent)
{
    // Adding `content` to this layout makes it a child of the card, so the card deletes it. The
    // margin of 14 keeps it off the border and the rounded corners.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(content);
    softShadow(this, QColor(0, 0, 0, 28), 12, 16);
}

// ---- EmptyState

EmptyState::EmptyState(AppIcon icon, const QString &message, const QString &actionLabel, std::function<void()> action,
                       QWidget *parent)
    : Box(VormeldAdaptive(parent).cardBgSubtle(), 16, false, parent)
{
    const VormeldAdaptive adaptive(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(6);
    layout->addWidget(iconLabel(icon, adaptive.textCaption(), 40), 0, Qt::AlignHCenter);
    auto *text = textLabel(message, 13, QFont::Normal, "emptyMessage", adaptive.textHint());
    text->setAlignment(Qt::AlignCenter);
    // Lets a long message wrap inside the card instead of widening it.
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *button = new QPushButton(actionLabel);
    button->setObjectName(QStringLiteral("emptyAction"));
    setButtonStyle(button, ButtonStyle::Text);
    // Connected without a test, unlike in SectionHeader, so the caller must pass a callable
    // action.
    connect(button, &QPushButton::clicked, this, std::move(action));
    layout->addWidget(button, 0, Qt::AlignHCenter);
}

// ---- Pills

Pill::Pill(const QString &label, const QString &value, const QColor &colour, qreal valueUnits, QWidget *parent)
    : Box(style::withAlpha(colour, 0.10), 12, false, parent)
{
    // One colour at three strengths: a tenth for the fill, three tenths for the border and full
    // for the value.
    setBorder(style::withAlpha(colour, 0.30));
    setObjectName(QStringLiteral("pill"));
    // Status and invoice pills share the object name "pill"; the accessible name is what tells
    // them apart.
    setAccessibleName(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(2);
    // Elided, so a long amount is cut instead of pushing the neighbouring pills aside.
    auto *valueLabel = lineLabel(value, valueUnits, QFont::Bold, "pillValue", colour);
    valueLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(valueLabel);
    auto *name = lineLabel(label, 11, QFont::Normal, "pillLabel", TextColor::Secondary);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}

// Counts are short and get 22 units; the invoice pills, which may hold whole amounts, get 13.
StatusPill::StatusPill(const QString &label, int count, const QColor &colour, QWidget *parent)
    : Pill(label, QString::number(count), colour, 22, parent)
{
}

// Takes the value as text, because the three invoice pills mix formatted money with a plain count.
InvoicePill::InvoicePill(const QString &label, const QString &value, const QColor &colour, QWidget *parent)
    : Pill(label, value, colour, 13, parent)
{
}

// ---- ScheduledPostCard

ScheduledPostCard::ScheduledPostCard(const QVariantMap &post, const QDateTime &now, QWidget *parent)
    : Box(VormeldAdaptive(parent).cardBg(), 14, true, parent)
{
    // Resolved once, so the icon, the label and the border agree on the platform.
    const PostPlatform platform = postPlatform(post);
    setObjectName(QStringLiteral("postCard"));
    setBorder(style::withAlpha(platform.colour, 0.25));
    // Only the width is fixed here; the row that holds the cards sets their height.
    setFixedWidth(200);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(iconLabel(platform.icon, platform.colour, 14));
    // The platform name gives way and is elided, while the badge beside it keeps its full text.
    top->addWidget(lineLabel(platform.label, 11, QFont::Bold, "postPlatform", platform.colour), 1);
    auto *badge = new Box(style::withAlpha(kOrange, 0.12), 8, false);
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(6, 1, 6, 1);
    badgeLayout->addWidget(textLabel(QStringLiteral("Scheduled"), 9.5, QFont::DemiBold, "postBadge", kOrange700));
    top->addWidget(badge);
    layout->addLayout(top);

    // Stretch 1 gives the text the height left between the top and time rows. Three lines is the
    // upper limit; the label draws fewer if they do not fit.
    auto *content = new ClampedLabel(postContent(post), 3);
    content->setObjectName(QStringLiteral("postContent"));
    content->setFont(style::unitFont(12));
    setTextColor(content, TextColor::Primary);
    layout->addWidget(content, 1);

    const VormeldAdaptive adaptive(parent);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(4);
    timeRow->addWidget(iconLabel(AppIcon::Clock, adaptive.textHint(), 12));
    auto *time = lineLabel(postTime(post, now), 11, QFont::Normal, "postTime", TextColor::Secondary);
    timeRow->addWidget(time, 1);
    layout->addLayout(timeRow);
}

// ---- AppointmentTile

AppointmentTile::AppointmentTile(const QVariantMap &entry, QWidget *parent)
    : Box(VormeldAdaptive(parent).cardBg(), 14, true, parent)
{
    setObjectName(QStringLiteral("appointmentTile"));
    QHBoxLayout *layout = rowLayout(this, {14, 10, 14, 10}, 14);
    layout->addWidget(iconSquare(AppIcon::CalendarEvent, kOrange, 0.15, 40, 20, 10), 0, Qt::AlignVCenter);

    auto *text = column(2);
    text->addWidget(lineLabel(appointmentTitle(entry), 14, QFont::DemiBold, "tileTitle"));
    const QString customer = textOf(entry, "customer_name");
    // Rows without data are left out instead of staying blank, so the remaining lines stay centred
    // beside the icon.
    if (!customer.isEmpty()) {
        auto *name = lineLabel(customer, 12, QFont::Normal, "tileCustomer", TextColor::Secondary);
        text->addWidget(name);
    }
    const QString time = appointmentTime(entry);
    if (!time.isEmpty())
        text->addWidget(lineLabel(time, 12, QFont::Normal, "tileTime", kOrange700));
    layout->addLayout(text, 1);
}

// ---- ConversationTile

ConversationTile::ConversationTile(const QVariantMap &conversation, const QDateTime &now, QWidget *parent)
    : Box(VormeldAdaptive(parent).cardBg(), 14, true, parent)
{
    setObjectName(QStringLiteral("conversationTile"));
    QHBoxLayout *layout = rowLayout(this, {14, 10, 14, 10}, 14);
    // Without a customer name the title below reads "Customer", but the avatar shows "?", since
    // the two use different fallbacks.
    auto *avatar = new LetterAvatar(conversationInitial(conversation), 40);
    avatar->setObjectName(QStringLiteral("tileAvatar"));
    avatar->setColors(kGreen100, kGreen800);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *text = column(2);
    text->addWidget(lineLabel(conversationName(conversation), 14, QFont::DemiBold, "tileTitle"));
    const QString subject = textOf(conversation, "subject");
    if (!subject.isEmpty()) {
        auto *line = lineLabel(subject, 12, QFont::Normal, "tileSubject", TextColor::Secondary);
        text->addWidget(line);
    }
    layout->addLayout(text, 1);

    const QString time = conversationTime(conversation, now);
    if (!time.isEmpty()) {
        // A plain label, not an elided one: the title and subject shorten first and the time stays
        // whole. Their column has the stretch, so the time sits at the right edge.
        auto *trailing = textLabel(time, 11, QFont::Normal, "tileTime", TextColor::Hint);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// ---- Invoices

InvoiceOpenTile::InvoiceOpenTile(const QVariantMap &invoice, const QDateTime &now, QWidget *parent)
    : Box(VormeldAdaptive(parent).cardBgSubtle(), 10, true, parent)
{
    setObjectName(QStringLiteral("invoiceOpenTile"));
    // Follows the stored status and colours both the icon and the total. The due line below goes
    // by the date, so a "sent" invoice due yesterday has an orange total and a red due line.
    const QColor colour = invoiceColour(invoice);
    QHBoxLayout *layout = rowLayout(this, {10, 8, 12, 8}, 10);
    layout->addWidget(iconSquare(AppIcon::Receipt, colour, 0.12, 30, 16, 8), 0, Qt::AlignVCenter);

    auto *text = column(2);
    text->addWidget(lineLabel(invoiceHeadline(invoice), 13, QFont::DemiBold, "invoiceHeadline"));
    // Without a readable due date the line is left out and the tile has the headline alone.
    if (const auto due = invoiceDue(invoice, now))
        text->addWidget(lineLabel(due->text, 11, QFont::Normal, "invoiceDue", due->overdue ? kRed : kGrey600));
    layout->addLayout(text, 1);
    layout->addWidget(textLabel(formatMoney(invoiceTotal(invoice)), 13, QFont::Bold, "invoiceTotal", colour), 0,
                      Qt::AlignVCenter);
}

InvoiceOverviewSection::InvoiceOverviewSection(const InvoiceDashboardData &data, const QDateTime &now,
                                               std::function<void(const QString &)> openInvoice, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("invoiceOverviewSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    // Lets the background of the card that wraps this widget at the end show through.
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(10);
    // The totals and the overdue count arrive ready-made in `data`; they are not added up from the
    // open invoices listed below. Equal stretch makes the three pills equally wide.
    pills->addWidget(new InvoicePill(QStringLiteral("Billed"), formatMoney(data.billedTotal), kTeal), 1);
    pills->addWidget(new InvoicePill(QStringLiteral("Outstanding"), formatMoney(data.outstandingTotal), kOrange), 1);
    pills->addWidget(new InvoicePill(QStringLiteral("Overdue"), QString::number(data.overdueCount), kRed), 1);
    layout->addLayout(pills);
    layout->addSpacing(14);

    if (data.openInvoices.isEmpty()) {
        auto *none = textLabel(QStringLiteral("No open invoices"), 12, QFont::Normal, "noOpenInvoices",
                               TextColor::Secondary);
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
    } else {
        layout->addWidget(divider());
        layout->addSpacing(10);
        layout->addWidget(textLabel(QStringLiteral("Open Invoices"), 12, QFont::DemiBold, "openInvoicesCaption"));
        layout->addSpacing(6);
        for (const QVariantMap &invoice : data.openInvoices) {
            auto *tile = new InvoiceOpenTile(invoice, now, content);
            // The handler gets its own copies of the id and of openInvoice, because it runs after
            // this constructor and its arguments are gone.
            const QString id = invoice.value(QStringLiteral("id")).toString();
            connect(tile, &Box::tapped, this, [openInvoice, id] { openInvoice(id); });
            layout->addWidget(tile);
            layout->addSpacing(6);
        }
    }
    // Wrapped last; the card takes over `content` with the pills and tiles in it.
    outer->addWidget(new GlassCard(content, this));
}

// ---- UnreadMailTile

UnreadMailTile::UnreadMailTile(const QVariantMap &thread, const QDateTime &now, QWidget *parent)
    : Box(Qt::transparent, 10, true, parent)
{
    setObjectName(QStringLiteral("unreadMailTile"));
    QHBoxLayout *layout = rowLayout(this, {4, 8, 4, 8}, 12);
    // Aligned to the top, unlike in the other tiles, so the icon stays beside the sender when
    // subject and snippet lines follow.
    layout->addWidget(iconSquare(AppIcon::Envelope, kRed, 0.12, 36, 18, 9), 0, Qt::AlignTop);

    auto *text = column(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    // The sender has the stretch and is elided first, so the date after it stays readable.
    first->addWidget(lineLabel(mailSender(textOf(thread, "from")), 13, QFont::Bold, "mailSender"), 1);
    const QString date = mailDate(thread, now);
    if (!date.isEmpty()) {
        auto *dateLabel = textLabel(date, 11, QFont::Normal, "mailDate", TextColor::Hint);
        first->addWidget(dateLabel);
    }
    text->addLayout(first);
    auto *subject = lineLabel(mailSubject(thread), 12, QFont::DemiBold, "mailSubject", TextColor::Secondary);
    text->addWidget(subject);
    const QString snippet = textOf(thread, "snippet");
    if (!snippet.isEmpty()) {
        // Runs of blanks and line breaks become single spaces, since the label shows one line:
        // "Hi,", a line break and "all" read "Hi, all".
        auto *line = lineLabel(snippet.simplified(), 11, QFont::Normal, "mailSnippet", TextColor::Hint);
        text->addWidget(line);
    }
    layout->addLayout(text, 1);
}

// ---- QuickAction

QuickAction::QuickAction(AppIcon icon, const QString &label, const QColor &colour, QWidget *parent)
    : Box(Qt::transparent, 10, true, parent)
{
    setObjectName(QStringLiteral("quickAction"));
    setAccessibleName(label);
    QHBoxLayout *layout = rowLayout(this, {4, 8, 4, 8}, 14);
    // The box itself has a transparent fill, so the card shows through and only this square has a
    // colour until the pointer enters.
    layout->addWidget(iconSquare(icon, colour, 0.12, 34, 18, 9), 0, Qt::AlignVCenter);
    auto *name = lineLabel(label, 14, QFont::Medium, "quickActionLabel", TextColor::Primary);
    // The stretch lines the arrows up at the right edge whatever the length of the label.
    layout->addWidget(name, 1);
    layout->addWidget(iconLabel(AppIcon::ChevronRight, VormeldAdaptive(parent).textHint(), 18), 0, Qt::AlignVCenter);
}

void setLabelColour(QWidget *label, const QColor &colour)
{
    // The palette is copied, changed and set again, since palette() is read-only. Both roles are
    // set so that the colour holds whichever of them a label paints with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // A faint white on dark and a faint black on light, chosen at creation: 26 of 255 is about 10
    // % opacity, 20 about 8 %.
    const QColor colour = VormeldAdaptive(nullptr).isDark() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(style::css(colour)));
    return line;
}

// `layout` must not belong to a widget yet. Its margins are reset to 0, so margins set before the
// call are lost. The result has no parent, and the caller has to add it to a layout or pass it to
// an owner.
QWidget *transparentWidget(QLayout *layout)
{
    auto *widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
    return widget;
}

// Empties the layout but keeps it for refilling. `layout` must not be null.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden and detached at once, so the old tile is out of the window before new ones
            // come in. Deletion waits for the event loop, because the rebuild may have been
            // started from a signal of this very widget.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so an inner one is
            // emptied first.
            clearLayout(inner);
        }
        // Frees the item itself: a spacer, the wrapper round a widget, or the inner layout. The
        // widget is not touched by this.
        delete item;
    }
}

} // namespace vormeld::dashboard
