/*
 * Keeps one current value and draws a wrapping set of buttons from it. Adding a chip, setting the
 * value and setting the accent each end in restyle(), which rewrites the check state, icon and
 * style sheet of every chip. The stored value, not the buttons' own check state, therefore decides
 * what looks selected.
 */
#include "ui/widgets/choice_chips.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"

#include <QPushButton>

namespace vormeld {

ChoiceChips::ChoiceChips(QWidget *parent) : QWidget(parent), m_layout(new FlowLayout(this, 8, 8))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ChoiceChips::addChip(const QString &label, const QVariant &value)
{
    auto *chip = new QPushButton(label, this);
    chip->setObjectName(QStringLiteral("choiceChip"));
    chip->setProperty("chipValue", value);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(style::unitFont(13, QFont::Medium));
    // A checkable button has already toggled itself when clicked arrives; restyling from the
    // stored value checks it again, so a click on the selected chip leaves it selected. The value
    // is stored before chosen goes out, so a slot that reads currentValue() gets the new one.
    connect(chip, &QPushButton::clicked, this, [this, value] {
        setCurrentValue(value);
        emit chosen(value);
    });
    m_chips << chip;
    m_layout->addWidget(chip);
    restyle();
}

void ChoiceChips::setCurrentValue(const QVariant &value)
{
    // Emits nothing, so a slot of chosen may call this without looping.
    m_value = value;
    restyle();
}

void ChoiceChips::setAccent(const QColor &accent)
{
    m_accent = accent;
    restyle();
}

QPushButton *ChoiceChips::chip(const QVariant &value) const
{
    for (QPushButton *chip : m_chips)
        if (chip->property("chipValue") == value)
            return chip;
    return nullptr;
}

void ChoiceChips::restyle()
{
    const QColor accent = m_accent.isValid() ? m_accent : style::brandPrimary();
    const VormeldAdaptive adaptive(this);
    for (QPushButton *chip : m_chips) {
        // An unset value selects no chip. With chips 60 and 120 and m_value 60, the first is
        // checked and the second cleared.
        const bool selected = m_value.isValid() && chip->property("chipValue") == m_value;
        chip->setChecked(selected);
        chip->setIcon(selected ? icons::appIcon(icons::AppIcon::Check, accent) : QIcon());
        icons::setIconSize(chip, QSize(14, 14));
        chip->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; "
                                      "padding: 5px 12px; color: %2; font-weight: 600; }")
                           .arg(style::css(style::withAlpha(accent, 0.15)), style::css(accent))
                     : QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                      "border-radius: 8px; padding: 5px 12px; color: %2; }")
                           .arg(style::css(adaptive.borderNormal()), style::css(adaptive.textPrimary())));
    }
}

} // namespace vormeld
