#include "features/invoices/invoices_screen.h"

#include "features/customers/customer_widgets.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoice_status.h"
#include "features/search/global_search.h"
#include "platform/format/string_utils.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/chunked_column.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/floating_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <cmath>

namespace vormeld {

using icons::AppIcon;

namespace {

constexpr int kFabMargin = 16;
// Empty room at the list's end, so that the floating button hides no card.
constexpr int kListEndRoom = 100;

constexpr int kCardRadius = 14;
// A card's shadow: its shape 2 px lower, faded out over this many pixels on
// each side of its edge.
constexpr int kShadowFade = 6;
constexpr int kShadowOffset = 2;
constexpr int kShadowReach = 2 * kShadowFade + kShadowOffset;

// Three box blurs of the alpha channel, across and down: close to a Gaussian.
void blurAlpha(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    QList<int> line(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            const int length = vertical ? h : w;
            const int lines = vertical ? w : h;
            for (int l = 0; l < lines; ++l) {
                const auto pixel = [&](int i) -> QRgb & {
                    return reinterpret_cast<QRgb *>(image.scanLine(vertical ? i : l))[vertical ? l : i];
                };
                for (int i = 0; i < length; ++i)
                    line[i] = qAlpha(pixel(i));
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += i >= 0 && i < length ? line[i] : 0;
                for (int i = 0; i < length; ++i) {
                    pixel(i) = qRgba(0, 0, 0, sum / (2 * radius + 1));
                    const int out = i - radius, in = i + radius + 1;
                    sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
                }
            }
        }
    }
}

// The shadow of a rounded card as a nine-patch: corners of kCardRadius plus
// the fade, one stretched pixel between them; made once per pixel ratio.
const QPixmap &shadowPatch(qreal ratio)
{
    static QPixmap patch;
    if (!patch.isNull() && patch.devicePixelRatio() == ratio)
        return patch;
    const int edge = kCardRadius + 2 * kShadowFade;
    const int side = 2 * edge + 1;
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        const qreal inset = 2 * kShadowFade;
        painter.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), kCardRadius, kCardRadius);
    }
    blurAlpha(image, std::max(1, int(std::lround(kShadowFade * ratio / 3.0))));
    patch = QPixmap::fromImage(image);
    patch.setDevicePixelRatio(ratio);
    return patch;
}

// The list's content: it paints the cards' shadows behind them. A drop shadow
// effect per card made every change of a long list cost a walk over all of
// them, seen or not; here a paint costs the cards it shows.
class InvoiceListContent : public QWidget
{
public:
    explicit InvoiceListContent(ChunkedColumn *column) : m_column(column)
    {
        setObjectName(QStringLiteral("invoiceListContent"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QPixmap &patch = shadowPatch(devicePixelRatioF());
        const int edge = kCardRadius + 2 * kShadowFade;
        const QRect area = event->rect()
                               .adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach)
                               .translated(-m_column->pos());
        m_column->forEachWidgetIn(area, [&](QWidget *card) {
            const QRect shape = QRect(card->mapTo(this, QPoint()), card->size()).translated(0, kShadowOffset);
            const int grow = 2 * kShadowFade;
            qDrawBorderPixmap(&painter, shape.adjusted(-grow, -grow, grow, grow), QMargins(edge, edge, edge, edge), patch);
        });
    }

private:
    ChunkedColumn *m_column;
};

QLabel *named(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

// One of the summary bar's three counts: the count above its label.
QWidget *summaryChip(const QString &label, QLabel *count, const QColor &color, const VormeldAdaptive &adaptive)
{
    auto *chip = new QWidget;
    count->setFont(style::unitFont(20, QFont::Bold));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(color)));
    count->setAlignment(Qt::AlignCenter);
    auto *text = style::plainLabel(label, 11);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
    text->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(count);
    layout->addWidget(text);
    return chip;
}

} // namespace

InvoiceCard::InvoiceCard(const Row &invoice, QWidget *parent)
    : QFrame(parent), m_id(invoice.value(QStringLiteral("id")).toString()), m_status(invoiceStatus(invoice))
{
    setObjectName(QStringLiteral("invoiceCard"));
    makeTappable(this, [this] { emit activated(m_id); }, TapKeys::EnterAndSpace);
    const VormeldAdaptive adaptive(parent ? parent : this);
    setStyleSheet(QStringLiteral("QFrame#invoiceCard { background: %1; border-radius: 14px; }")
                      .arg(style::css(adaptive.cardBgStrong())));
    // The list paints the shadow (InvoiceListContent).

    const QString &status = m_status;
    const QColor color = invoiceStatusColor(status);

    auto *square = new QLabel;
    square->setObjectName(QStringLiteral("statusIcon"));
    square->setFixedSize(42, 42);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(icons::appIconPixmap(invoiceStatusIcon(status), color, 20, devicePixelRatioF()));
    square->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(style::css(style::withAlpha(color, 0.12))));

    const QVariant number = invoice.value(QStringLiteral("invoice_number"));
    auto *title = named(style::plainLabel(number.isNull() ? QStringLiteral("—") : number.toString(), 14, QFont::Bold),
                        "number");
    title->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textPrimary())));
    auto *pill = named(style::plainLabel(StringUtils::capitalized(status), 11, QFont::DemiBold), "statusPill");
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 8px;")
                            .arg(style::css(style::withAlpha(color, 0.12)), style::css(color)));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(title);
    titleRow->addWidget(pill);
    titleRow->addStretch(1);

    auto *text = new QVBoxLayout;
    text->setSpacing(3);
    text->addLayout(titleRow);
    const QString customer = invoice.value(QStringLiteral("customer_name")).toString();
    if (!customer.isEmpty()) {
        auto *name = named(style::plainLabel(customer, 13), "customer");
        name->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
        text->addWidget(name);
    }
    QString dates = QStringLiteral("Issued ") + invoice.value(QStringLiteral("issue_date")).toString();
    const QVariant due = invoice.value(QStringLiteral("due_date"));
    if (!due.isNull())
        dates += QStringLiteral(" · Due ") + due.toString();
    auto *datesLabel = named(style::plainLabel(dates, 11), "dates");
    datesLabel->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textHint())));
    text->addWidget(datesLabel);

    auto *chevron = new QLabel;
    chevron->setPixmap(icons::appIconPixmap(AppIcon::ChevronRight, QColor(0x9E9E9E), 20, devicePixelRatioF()));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(square, 0, Qt::AlignVCenter);
    layout->addLayout(text, 1);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
}

InvoicesScreen::InvoicesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_body(new QStackedWidget),
      m_loader(new CenteredLoader),
      m_empty(new QWidget),
      m_emptyCard(new QFrame),
      m_emptyIcon(new QLabel),
      m_scroll(new QScrollArea),
      m_summary(new QFrame),
      m_total(new QLabel),
      m_outstanding(new QLabel),
      m_paid(new QLabel),
      m_emptyNew(new QPushButton(QStringLiteral("New Invoice"))),
      m_new(new QPushButton(QStringLiteral("New Invoice"), this))
{
    setObjectName(QStringLiteral("InvoicesScreen"));
    const VormeldAdaptive adaptive(this);

    auto *bar = new CustomerAppBar(QStringLiteral("Invoices"));
    QToolButton *search = appBarButton(AppIcon::Search, QStringLiteral("Search"), "searchButton");
    bar->addAction(search);
    connect(search, &QToolButton::clicked, this, [this] { showGlobalSearch(this, m_container); });

    m_loader->setObjectName(QStringLiteral("loader"));
    m_body->addWidget(m_loader);

    // The empty list: a card with the inline "New Invoice"; the floating one stays too.
    m_empty->setObjectName(QStringLiteral("empty"));
    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = named(style::plainLabel(QStringLiteral("No invoices yet"), 18, QFont::DemiBold), "emptyTitle");
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyHint =
        named(style::plainLabel(QStringLiteral("Create your first invoice to get started"), 14), "emptyHint");
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textSecondary())));
    m_emptyNew->setObjectName(QStringLiteral("emptyNewInvoiceButton"));
    m_emptyNew->setFont(style::unitFont(14, QFont::DemiBold));
    m_emptyNew->setCursor(Qt::PointingHandCursor);
    auto *cardLayout = new QVBoxLayout(m_emptyCard);
    cardLayout->setContentsMargins(40, 32, 40, 32);
    cardLayout->setSpacing(8);
    cardLayout->addWidget(m_emptyIcon);
    cardLayout->addSpacing(8);
    cardLayout->addWidget(emptyTitle);
    cardLayout->addWidget(emptyHint);
    cardLayout->addSpacing(12);
    cardLayout->addWidget(m_emptyNew, 0, Qt::AlignCenter);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(24, 24, 24, 24);
    emptyLayout->addWidget(m_emptyCard, 0, Qt::AlignCenter);
    m_body->addWidget(m_empty);

    m_summary->setObjectName(QStringLiteral("summaryBar"));
    m_total->setObjectName(QStringLiteral("totalCount"));
    m_outstanding->setObjectName(QStringLiteral("outstandingCount"));
    m_paid->setObjectName(QStringLiteral("paidCount"));
    auto *summaryLayout = new QHBoxLayout(m_summary);
    summaryLayout->setContentsMargins(16, 12, 16, 12);
    summaryLayout->addWidget(summaryChip(QStringLiteral("Total"), m_total, QColor(0x607D8B), adaptive), 1);
    summaryLayout->addWidget(summaryChip(QStringLiteral("Outstanding"), m_outstanding, QColor(0xFF9800), adaptive), 1);
    summaryLayout->addWidget(summaryChip(QStringLiteral("Paid"), m_paid, QColor(0x4CAF50), adaptive), 1);

    m_scroll->setObjectName(QStringLiteral("invoiceList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new ChunkedColumn(10);
    auto *list = new InvoiceListContent(m_column);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 12, 16, kListEndRoom);
    listLayout->setSpacing(10);
    listLayout->addWidget(m_summary);
    listLayout->addSpacing(4);
    listLayout->addWidget(m_column);
    listLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_body->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    m_new->setObjectName(QStringLiteral("newInvoiceButton"));
    m_new->setFont(style::unitFont(15, QFont::Bold));
    m_new->setCursor(Qt::PointingHandCursor);
    m_new->setIconSize(QSize(20, 20));
    m_new->raise();

    connect(m_new, &QPushButton::clicked, this, &InvoicesScreen::openNewInvoice);
    connect(m_emptyNew, &QPushButton::clicked, this, &InvoicesScreen::openNewInvoice);
    updateStyle();

    showInvoices(container.watch(invoicesProvider, this,
                                 [this](const AsyncValue<RowList> &invoices) { showInvoices(invoices); }));
}

void InvoicesScreen::updateStyle()
{
    const VormeldAdaptive adaptive(this);
    const QColor onPrimary = style::currentScheme().onPrimary;
    m_emptyCard->setStyleSheet(QStringLiteral("QFrame#emptyCard { background: %1; border-radius: 20px; }")
                                   .arg(style::css(adaptive.cardBgSubtle())));
    m_emptyIcon->setPixmap(icons::appIconPixmap(AppIcon::Receipt, adaptive.textCaption(), 56, devicePixelRatioF()));
    m_summary->setStyleSheet(QStringLiteral("QFrame#summaryBar { background: %1; border-radius: 14px; }")
                                 .arg(style::css(adaptive.cardBg())));
    m_emptyNew->setIcon(icons::appIcon(AppIcon::Add, onPrimary));
    styleFilledButton(m_emptyNew, 14, QStringLiteral("10px 20px"));
    m_new->setIcon(icons::appIcon(AppIcon::Add, onPrimary));
    styleFloatingButton(m_new, 20, QStringLiteral("14px 22px"));
    m_new->adjustSize();
}

void InvoicesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_new->adjustSize();
    m_new->move(width() - m_new->width() - kFabMargin, height() - m_new->height() - kFabMargin);
    m_new->raise();
}

QList<InvoiceCard *> InvoicesScreen::cards() const
{
    if (m_body->currentWidget() != m_scroll)
        return {};
    return m_cards;
}

void InvoicesScreen::showInvoices(const AsyncValue<RowList> &invoices)
{
    if (invoices.hasError()) {
        QWidget *error = new ErrorText(invoices.errorText());
        error->setObjectName(QStringLiteral("errorText"));
        showInPlace(m_body, m_error, error);
        return;
    }
    if (!invoices.hasValue()) {
        m_body->setCurrentWidget(m_loader);
        return;
    }
    const RowList &rows = invoices.value();
    if (rows.isEmpty()) {
        rebuildCards(rows);
        m_body->setCurrentWidget(m_empty);
        return;
    }
    if (!patchCards(rows))
        rebuildCards(rows);
    m_scroll->widget()->update(); // the shadows around the cards that moved
    showCounts();
    m_body->setCurrentWidget(m_scroll);
}

InvoiceCard *InvoicesScreen::makeCard(const Row &row)
{
    auto *card = new InvoiceCard(row, m_column);
    connect(card, &InvoiceCard::activated, this,
            [this](const QString &id) { m_container.read(routerProvider)->push(QStringLiteral("/invoices/") + id); });
    count(card->status(), 1);
    return card;
}

void InvoicesScreen::count(const QString &status, int delta)
{
    if (status == QLatin1String("sent") || status == QLatin1String("overdue"))
        m_outstandingCount += delta;
    else if (status == QLatin1String("paid"))
        m_paidCount += delta;
}

void InvoicesScreen::showCounts()
{
    m_total->setText(QString::number(m_cards.size()));
    m_outstanding->setText(QString::number(m_outstandingCount));
    m_paid->setText(QString::number(m_paidCount));
}

// One change of the invoices touches the cards it names and no other, and the
// counts follow the cards it touched. False when the list must be shown whole.
bool InvoicesScreen::patchCards(const RowList &rows)
{
    if (m_cards.isEmpty() || m_cards.size() != m_shownRows.size())
        return false;
    const std::optional<QList<RowChange>> steps = rowSteps(m_shownRows, rows);
    if (!steps)
        return false;
    const auto drop = [this](InvoiceCard *card) {
        count(card->status(), -1);
        delete card;
    };
    const auto remove = [&](qsizetype index) {
        m_column->takeAt(index);
        drop(m_cards.takeAt(index));
    };
    for (const RowChange &step : *steps) {
        switch (step.kind) {
        case RowChange::Kind::Insert: {
            InvoiceCard *card = makeCard(step.row);
            m_cards.insert(step.index, card);
            m_column->insertWidget(step.index, card);
            break;
        }
        case RowChange::Kind::Update: {
            remove(step.index);
            InvoiceCard *card = makeCard(step.row);
            m_cards.insert(step.index, card);
            m_column->insertWidget(step.index, card);
            break;
        }
        case RowChange::Kind::Remove: remove(step.index); break;
        case RowChange::Kind::Move: {
            InvoiceCard *card = m_cards.takeAt(step.index);
            m_cards.insert(step.to, card);
            m_column->insertWidget(step.to, m_column->takeAt(step.index));
            break;
        }
        }
    }
    m_shownRows = rows;
    return true;
}

void InvoicesScreen::rebuildCards(const RowList &rows)
{
    m_column->clear();
    m_cards.clear();
    m_outstandingCount = 0;
    m_paidCount = 0;
    for (const Row &row : rows) {
        InvoiceCard *card = makeCard(row);
        m_column->insertWidget(m_cards.size(), card);
        m_cards << card;
    }
    m_shownRows = rows;
}

void InvoicesScreen::openNewInvoice()
{
    m_container.read(routerProvider)->push(QStringLiteral("/invoices/new"));
}

void registerInvoicesScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("InvoicesScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new InvoicesScreen(c); });
}

} // namespace vormeld
