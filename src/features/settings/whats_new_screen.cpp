/*
 * Shows the changelog as a column of folding cards below a bar with a back button. The first entry
 * counts as the latest: its card starts open and is marked, while the others start folded. Texts
 * and layout are made once in the constructors, and most colours are set in a separate pass that
 * finds its labels by object name or dynamic property. That pass runs at the end of a card's
 * construction, on a theme change and on each toggle, so names and properties must be in place
 * before it.
 */
#include "features/settings/whats_new_screen.h"

#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "router/router_provider.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vormeld {

using icons::AppIcon;

namespace settings {

namespace {

const QColor kGreen(0xFF43A047);

// The look of one kind of change. An improvement's colour is read from the current scheme, so a
// look is fetched anew for each styling pass and not kept across theme changes.
struct TypeLook
{
    QString word;
    AppIcon icon;
    QColor colour;
};

TypeLook lookOf(ChangeType type)
{
    switch (type) {
    case ChangeType::newFeature:
        return {QStringLiteral("NEW"), AppIcon::PlusCircle, kGreen};
    case ChangeType::improvement:
        return {QStringLiteral("IMPROVED"), AppIcon::ArrowUpward, style::currentScheme().primary};
    case ChangeType::fix:
        return {QStringLiteral("FIX"), AppIcon::WrenchCircle, material::orange700};
    // Leaves the switch for the return below it, which also answers for a number that matches no
    // listed type, as the type is cast back from an int property in styleChangeRow().
    case ChangeType::removed:
        break;
    }
    return {QStringLiteral("REMOVED"), AppIcon::MinusCircle, material::red400};
}

// A pill of `units` text in `weight` (corners of 9, padding 2 and 8), in the
// application font of the current text scale.
void showPill(PillLabel *pill, const QColor &background, const QColor &text, qreal units, int weight)
{
    pill->setFill(background);
    style::setTextColour(pill, text);
    pill->setContentsMargins(8, 2, 8, 2);
    // Starting from the pill's own font changes only its size and weight. A size of 9.76 points,
    // for example, is set as 9.8.
    QFont font = pill->font();
    // Sizes to a tenth of a point, as given before.
    font.setPointSizeF(std::round(style::unitFont(units).pointSizeF() * 10) / 10);
    font.setWeight(QFont::Weight(weight));
    pill->setFont(font);
}

// One change: the type's icon and tag, then its text, wrapping as needed.
QWidget *changeRow(const ChangeItem &item)
{
    const TypeLook look = lookOf(item.type);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("changeRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(8);
    auto *icon = new QLabel;
    // The square is fixed because the icon arrives later, in styleChangeRow(); at 16 it fits with
    // a little room.
    icon->setFixedSize(18, 18);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The fill is left unset here, since the tag's colours depend on the theme and are set by
    // styleChangeRow().
    auto *tag = new PillLabel(QColor(), 4);
    tag->setText(look.word);
    tag->setContentsMargins(5, 1, 5, 1);
    tag->setObjectName(QStringLiteral("changeTag"));
    QFont tagFont = style::unitFont(9, QFont::ExtraBold);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    tag->setFont(tagFont);
    layout->addWidget(tag, 0, Qt::AlignTop);
    auto *text = new QLabel(item.text);
    text->setObjectName(QStringLiteral("changeText"));
    text->setTextFormat(Qt::PlainText);
    // The text wraps in the width left over by the icon and tag, which stay aligned to its first
    // line at the top.
    text->setWordWrap(true);
    text->setFont(style::unitFont(13));
    setTextColor(text, TextColor::Primary);
    layout->addWidget(text, 1);
    // The type is stored on the row because the ChangeItem is not kept; styleChangeRow() reads it
    // back to pick the colours.
    row->setProperty("changeType", int(item.type));
    // This name and "changeTag" are the keys by which styleChangeRow() finds the labels. It skips
    // a label it does not find, so a renamed one would stay unstyled without any error.
    icon->setObjectName(QStringLiteral("changeIcon"));
    return row;
}

// The colours of a row that follow the theme (an improvement's are the primary colour).
void styleChangeRow(QWidget *row)
{
    const TypeLook look = lookOf(ChangeType(row->property("changeType").toInt()));
    if (auto *icon = row->findChild<QLabel *>(QStringLiteral("changeIcon")))
        icons::setLabelIcon(icon, look.icon, look.colour, 16);
    if (auto *tag = row->findChild<QLabel *>(QStringLiteral("changeTag"))) {
        // The cast holds because changeRow() makes the label with this name as a PillLabel.
        static_cast<PillLabel *>(tag)->setFill(style::withAlpha(look.colour, 0.12));
        style::setTextColour(tag, look.colour);
    }
}

} // namespace

VersionCard::VersionCard(const ChangelogEntry &entry, bool isLatest, QWidget *parent)
    : QFrame(parent),
      m_latest(isLatest),
      m_expanded(isLatest),
      m_header(new LayoutButton),
      m_versionPill(new PillLabel(QColor(), 9)),
      m_chevron(new QLabel),
      m_changes(new QWidget)
{
    setObjectName(QStringLiteral("versionCard"));
    m_header->setObjectName(QStringLiteral("versionHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 14, 16, 14);
    header->setSpacing(8);
    m_versionPill->setText(QStringLiteral("v") + entry.version);
    m_versionPill->setObjectName(QStringLiteral("versionPill"));
    header->addWidget(m_versionPill);
    if (isLatest) {
        auto *latest = new PillLabel(QColor(), 9);
        latest->setText(QStringLiteral("Latest"));
        latest->setObjectName(QStringLiteral("latestPill"));
        // Green and white are the same in every theme, so this pill is styled once here and not in
        // applyTheme().
        showPill(latest, kGreen, Qt::white, 10, 700);
        header->addWidget(latest);
    }
    auto *date = new QLabel(entry.date);
    date->setObjectName(QStringLiteral("versionDate"));
    date->setFont(style::unitFont(13));
    // The date takes the spare width, which pushes the count and the chevron to the right edge.
    header->addWidget(date, 1);
    auto *count = new QLabel(QString::number(entry.items.size()) + QStringLiteral(" changes"));
    count->setObjectName(QStringLiteral("changeCount"));
    count->setFont(style::unitFont(11));
    header->addWidget(count);
    m_chevron->setFixedSize(20, 20);
    header->addWidget(m_chevron);
    connect(m_header, &QAbstractButton::clicked, this, &VersionCard::toggle);

    auto *changes = new QVBoxLayout(m_changes);
    changes->setContentsMargins(16, 0, 16, 12);
    changes->setSpacing(0);
    auto *divider = new PaintedBox(QColor(128, 128, 128, 50), QColor(), 0);
    divider->setFixedHeight(1);
    changes->addWidget(divider);
    changes->addSpacing(6);
    // The rows are made for folded cards too, so toggling only shows or hides them.
    for (const ChangeItem &item : entry.items)
        changes->addWidget(changeRow(item));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_changes);
    m_changes->setVisible(m_expanded);

    // Kept for the style of `date` and `count`, which follow the theme.
    date->setProperty("onSurfaceAlpha", 0.55);
    count->setProperty("onSurfaceAlpha", 0.45);
    // Runs after the rows and the two properties exist, because it finds what to colour by looking
    // them up.
    applyTheme();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &VersionCard::applyTheme);
}

void VersionCard::toggle()
{
    m_expanded = !m_expanded;
    m_changes->setVisible(m_expanded);
    // The chevron's direction is chosen in applyTheme(), so the whole pass runs after the flag has
    // changed.
    applyTheme();
}

void VersionCard::applyTheme()
{
    const MaterialScheme scheme = style::currentScheme();
    auto *pill = static_cast<PillLabel *>(m_versionPill);
    if (m_latest)
        showPill(pill, scheme.primary, scheme.onPrimary, 13, 700);
    else
        showPill(pill, scheme.surfaceContainerHighest, scheme.onSurfaceVariant, 13, 700);
    // The search returns the pills and the chevron as well. Only the labels carrying the property,
    // the date at 0.55 and the count at 0.45, are recoloured here.
    for (QLabel *label : m_header->findChildren<QLabel *>()) {
        const QVariant alpha = label->property("onSurfaceAlpha");
        if (alpha.isValid())
            style::setTextColour(label, style::withAlpha(scheme.onSurface, alpha.toReal()));
    }
    for (QWidget *row : m_changes->findChildren<QWidget *>(QStringLiteral("changeRow")))
        styleChangeRow(row);
    icons::setLabelIcon(m_chevron, m_expanded ? AppIcon::ChevronUp : AppIcon::ChevronDown, style::withAlpha(scheme.onSurface, 0.6), 20);
    // paintEvent() reads the scheme itself, so the frame takes on new colours only with a repaint.
    update();
}

void VersionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    // The frame is drawn inside the widget's edges, leaving 2 at the sides, 1 above and 4 below
    // for the shadow.
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
    p.setPen(Qt::NoPen);
    // Three faint layers overlap and are darkest next to the box. Layer 3 lies 2.8 lower and is
    // 1.5 wider on each side, layer 1 lies 1.6 lower and is 0.5 wider.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(box.translated(0, 1.0 + i * 0.6).adjusted(-i * 0.5, 0, i * 0.5, i * 0.5), 16, 16);
    }
    // Set after the shadow, which is drawn without an outline. The latest card gets a stronger
    // line in the primary colour.
    p.setPen(m_latest ? QPen(style::withAlpha(scheme.primary, 0.5), 1.5) : QPen(style::withAlpha(scheme.outline, 0.2), 1.0));
    p.setBrush(style::withAlpha(scheme.surface, 0.92));
    p.drawRoundedRect(box, 16, 16);
}

} // namespace settings

WhatsNewScreen::WhatsNewScreen(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WhatsNewScreen"));

    auto *bar = new QWidget;
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(icons::appIcon(AppIcon::ArrowBack, Qt::white));
    icons::setIconSize(back, QSize(22, 22));
    back->setAutoRaise(true);
    // The handler keeps a reference to the container, which therefore has to outlive this screen.
    // The router is looked up only at the click.
    connect(back, &QToolButton::clicked, this, [&container] { container.read(routerProvider)->pop(); });
    barLayout->addWidget(back);
    auto *title = new QLabel(QStringLiteral("What's New"));
    setSurfaceRole(title, SurfaceRole::TopBarTitle);
    barLayout->addWidget(title, 1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("whatsNewContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    const QList<settings::ChangelogEntry> &log = settings::changelog();
    for (qsizetype i = 0; i < log.size(); ++i) {
        // The card at index 0 is opened and marked "Latest", so the changelog has to list its
        // newest entry first.
        auto *card = new settings::VersionCard(log[i], i == 0);
        // The list only points at the cards; they belong to the content widget, whose layout they
        // join next.
        m_cards.append(card);
        column->addWidget(card);
    }
    // Keeps the cards together at the top when they are folded and leave height to spare.
    column->addStretch(1);

    QScrollArea *scroll = settings::transparentScrollArea(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);
}

} // namespace vormeld
