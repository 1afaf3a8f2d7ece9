#pragma once

// The small views of the dashboard's sections: headers, cards, pills, the
// empty state, the tiles of posts, entries, conversations, invoices and mail,
// and the quick-action rows. Each is built once from its row; a section makes
// new ones when its data changes.

#include "features/dashboard/dashboard_data.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace vormeld::dashboard {

// A rounded box painted in `fill` (an optional border), which emits tapped()
// on a click or on Enter and Space when `tappable`.
class Box : public QFrame
{
    Q_OBJECT
public:
    Box(const QColor &fill, int radius, bool tappable, QWidget *parent = nullptr);
    void setBorder(const QColor &border) { m_border = border; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    int m_radius;
    bool m_tappable;
    bool m_hovered = false;
};

// The icon (18) and the bold title (15) in the theme's primary colour; at the
// right, when both are given, the action's label underlined, which runs it.
// Children: "sectionTitle", "sectionAction".
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    SectionHeader(const QString &title, icons::AppIcon icon, const std::optional<QString> &actionLabel = {},
                  std::function<void()> action = {}, QWidget *parent = nullptr);
};

// A full-width card (the adaptive card background, radius 16, a soft shadow,
// inset 14) around `content`.
class GlassCard : public Box
{
    Q_OBJECT
public:
    explicit GlassCard(QWidget *content, QWidget *parent = nullptr);
};

// A full-width box on the subtle card background: the icon, the message and a
// text button with the action label ("emptyAction").
class EmptyState : public Box
{
    Q_OBJECT
public:
    EmptyState(icons::AppIcon icon, const QString &message, const QString &actionLabel, std::function<void()> action,
               QWidget *parent = nullptr);
};

// A box tinted with the colour, the value in it (bold) above the label.
// Children: "pillValue", "pillLabel".
class Pill : public Box
{
    Q_OBJECT
public:
    Pill(const QString &label, const QString &value, const QColor &colour, qreal valueUnits, QWidget *parent = nullptr);
};

// A status count: the count at 22.
class StatusPill : public Pill
{
    Q_OBJECT
public:
    StatusPill(const QString &label, int count, const QColor &colour, QWidget *parent = nullptr);
};

// An invoice figure: the value at 13 on one line.
class InvoicePill : public Pill
{
    Q_OBJECT
public:
    InvoicePill(const QString &label, const QString &value, const QColor &colour, QWidget *parent = nullptr);
};

// One scheduled post, 200 wide. Children: "postPlatform", "postContent", "postTime".
class ScheduledPostCard : public Box
{
    Q_OBJECT
public:
    ScheduledPostCard(const QVariantMap &post, const QDateTime &now, QWidget *parent = nullptr);
};

// One upcoming entry. Children: "tileTitle", "tileCustomer", "tileTime".
class AppointmentTile : public Box
{
    Q_OBJECT
public:
    explicit AppointmentTile(const QVariantMap &entry, QWidget *parent = nullptr);
};

// One recent conversation. Children: "tileAvatar" (a LetterAvatar), "tileTitle",
// "tileSubject", "tileTime".
class ConversationTile : public Box
{
    Q_OBJECT
public:
    ConversationTile(const QVariantMap &conversation, const QDateTime &now, QWidget *parent = nullptr);
};

// One open invoice. Children: "invoiceHeadline", "invoiceDue", "invoiceTotal".
class InvoiceOpenTile : public Box
{
    Q_OBJECT
public:
    InvoiceOpenTile(const QVariantMap &invoice, const QDateTime &now, QWidget *parent = nullptr);
};

// The invoice figures in a card: the three pills, then the open invoices or
// "No open invoices". `openInvoice` gets the id of a tapped tile.
class InvoiceOverviewSection : public QWidget
{
    Q_OBJECT
public:
    InvoiceOverviewSection(const InvoiceDashboardData &data, const QDateTime &now,
                           std::function<void(const QString &)> openInvoice, QWidget *parent = nullptr);
};

// One unread thread. Children: "mailSender", "mailDate", "mailSubject", "mailSnippet".
class UnreadMailTile : public Box
{
    Q_OBJECT
public:
    UnreadMailTile(const QVariantMap &thread, const QDateTime &now, QWidget *parent = nullptr);
};

// A quick action: the icon on a tinted square, the label and a chevron; the
// row as a whole is tappable. Its accessible name is the label.
class QuickAction : public Box
{
    Q_OBJECT
public:
    QuickAction(icons::AppIcon icon, const QString &label, const QColor &colour, QWidget *parent = nullptr);
};

// Gives `label` the text colour `colour` through its palette. A style sheet of
// its own would be matched anew each time the label, or a box round it, moves
// into its parent while a page is built.
void setLabelColour(QWidget *label, const QColor &colour);

// A thin line between rows.
QFrame *divider();

// A widget without a background holding `layout` (no margins).
QWidget *transparentWidget(QLayout *layout);

// Empties `layout`. Its widgets leave the tree at once (so nothing finds them
// any more) and are deleted from the event loop, as a tap may still be on its
// way out of one of them.
void clearLayout(QLayout *layout);

} // namespace vormeld::dashboard
