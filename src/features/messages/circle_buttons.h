#pragma once

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QColor>

namespace vormeld {
class VormeldLoader;
}

namespace vormeld::composer {

// A round button filled with one colour (the theme's primary colour unless one
// is given) holding a white icon of 48 % of its diameter.
class CircleIconButton : public QAbstractButton
{
public:
    CircleIconButton(icons::AppIcon icon, const QString &toolTip, QWidget *parent = nullptr);

    void setLook(icons::AppIcon icon, const QString &toolTip, const QColor &fill = {});
    // An invalid colour means the theme's primary colour.
    QColor fill() const { return m_fill; }
    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    icons::AppIcon m_icon;
    QColor m_fill;
    int m_diameter = 38;
};

// The generate button's place while a draft is being asked for: a circle of the
// same diameter in the primary colour at 60 % opacity holding a small loader.
class CircleLoadingButton : public QWidget
{
public:
    explicit CircleLoadingButton(QWidget *parent = nullptr);

    void setDiameter(int diameter);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VormeldLoader *m_loader;
    int m_diameter = 38;
};

} // namespace vormeld::composer
