/*
 * Builds a fixed-colour error frame whose visibility follows its text, and brings it into view
 * when a message arrives. setText drives it all: it sets the label, shows or hides the box, then
 * calls scrollIntoView, which also serves other widgets.
 */
#include "ui/widgets/error_box.h"

#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

namespace vormeld {
namespace {

// Fixed colours: the box reads as an error on every preset, light or dark.
constexpr QRgb kFill = 0xFFFFEBEE;   // red 50
constexpr QRgb kBorder = 0xFFE57373; // red 300
constexpr QRgb kIcon = 0xFFD32F2F;   // red 700
constexpr QRgb kText = 0xFFC62828;   // red 800

QString hex(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); }

} // namespace

ErrorBox::ErrorBox(QWidget *parent) : QFrame(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("vormeldErrorBox"));
    // The frame rule names the object because QLabel is itself a QFrame; a bare QFrame selector
    // would put the border round the icon and text too.
    setStyleSheet(QStringLiteral("QFrame#vormeldErrorBox { background: %1; border: 1px solid %2; "
                                 "border-radius: 8px; } QLabel { color: %3; background: transparent; }")
                      .arg(hex(kFill), hex(kBorder), hex(kText)));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icons::setLabelIcon(icon, icons::AppIcon::Error, QColor::fromRgba(kIcon), 20);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // An explicit hide keeps the box hidden when its parent is shown.
    hide();
}

void ErrorBox::setText(const QString &text)
{
    m_text->setText(text);
    setVisible(!text.isEmpty());
    if (!text.isEmpty())
        scrollIntoView(this);
}

QString ErrorBox::text() const { return m_text->text(); }

void scrollIntoView(QWidget *widget)
{
    // Waits one turn of the event loop; with `widget` as context, the call is dropped if it is
    // destroyed first.
    QTimer::singleShot(0, widget, [widget] {
        for (QWidget *at = widget->parentWidget(); at; at = at->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(at);
            if (!area || !area->widget())
                continue;
            // Activating carries out a pending layout now, so the scroll uses current positions.
            // Only the nearest scroll area with content is scrolled.
            if (QLayout *layout = area->widget()->layout())
                layout->activate();
            area->ensureWidgetVisible(widget, 0, 8);
            return;
        }
    });
}

} // namespace vormeld
