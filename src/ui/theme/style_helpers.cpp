#include "ui/theme/style_helpers.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QLabel>

namespace vormeld::style {

QFont unitFont(qreal units, int weight)
{
    return unitFont(QApplication::font(), units, weight);
}

MaterialScheme currentScheme()
{
    const ThemeController *theme = ThemeController::instance();
    return themeData(theme->preset(), theme->textScale()).scheme;
}

QColor brandPrimary()
{
    return ThemeController::instance()->preset().primaryColor;
}

QLabel *plainLabel(const QString &text, qreal units, int weight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(unitFont(units, weight));
    return label;
}

} // namespace vormeld::style
