#pragma once

#include "ui/theme/app_theme_config.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;

namespace vormeld {
class SelectionFade;
}

namespace vormeld::settings {

// The 28 accent colours offered for the plain presets (ARGB), in seven groups of four.
const QList<quint32> &accentPalette();
// The colour an accent picker shows: the stored accent, or with none (0) the
// plain preset's own primary colour.
QColor effectiveAccentColor(quint32 value, bool isDark);

// One preset: a swatch of its background ringed in its primary colour, its name,
// and a check when it is the current theme.
class ThemeTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ThemeTile(const AppThemeConfig &theme, QWidget *parent = nullptr);
    QString themeId() const { return m_theme.id; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {260, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppThemeConfig m_theme;
    bool m_selected = false;
};

// The palette of one plain preset: a header with the effective colour, and the
// 28 colours as circles that wrap; the effective colour's circle is marked.
class AccentColorPicker : public QWidget
{
    Q_OBJECT
public:
    AccentColorPicker(const QString &title, bool isDark, std::function<void(quint32)> onChanged,
                      QWidget *parent = nullptr);
    void setValue(quint32 value);
    QColor effectiveColor() const { return effectiveAccentColor(m_value, m_isDark); }
    // The ARGB value of the marked circle (0 when none is).
    quint32 markedColor() const;

private:
    bool m_isDark;
    quint32 m_value = 0;
    QLabel *m_paletteIcon;
    QWidget *m_current;
    QList<QAbstractButton *> m_swatches;
};

// "Light Themes" and "Dark Themes", each a card of tiles, with the accent
// picker of a plain preset under its list while that preset is the theme.
class ThemePicker : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(QString)> onThemeChanged;
        std::function<void(quint32)> onAccentLightChanged;
        std::function<void(quint32)> onAccentDarkChanged;
    };
    explicit ThemePicker(Callbacks callbacks, QWidget *parent = nullptr);
    void refresh(const QString &themeName, quint32 accentColorLight, quint32 accentColorDark);

    QList<ThemeTile *> tiles() const { return m_tiles; }
    AccentColorPicker *lightAccent() const { return m_lightAccent; }
    AccentColorPicker *darkAccent() const { return m_darkAccent; }

private:
    QList<ThemeTile *> m_tiles;
    AccentColorPicker *m_lightAccent;
    AccentColorPicker *m_darkAccent;
};

// One text size: a sample icon over its label, at the size it stands for.
class TextSizeOption : public QAbstractButton
{
    Q_OBJECT
public:
    TextSizeOption(const QString &value, const QString &label, qreal fontSize, qreal iconSize,
                   QWidget *parent = nullptr);
    QString value() const { return m_value; }
    bool isSelected() const;
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    qreal m_fontSize;
    qreal m_iconSize;
    SelectionFade *m_fade;
};

// "Text Size": three options of equal width; a stored size outside them marks none.
class TextSizePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TextSizePicker(std::function<void(QString)> onChanged, QWidget *parent = nullptr);
    void refresh(const QString &textSize);
    QList<TextSizeOption *> options() const { return m_options; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TextSizeOption *> m_options;
};

} // namespace vormeld::settings
