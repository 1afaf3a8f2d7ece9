#pragma once

#include <QColor>
#include <QWidget>

namespace vormeld {

// A message's text in a bubble: plain text (never interpreted as markup),
// wrapped at word boundaries within a maximum width, with a line height of its
// own. Its size hint is only as wide as the text needs, so a short message makes
// a narrow bubble and a long one wraps at the maximum.
class BubbleText : public QWidget
{
    Q_OBJECT
public:
    // `fontSize` on the 14-unit body scale (it follows the application font,
    // hence the text size setting); `lineHeight` as a multiple of the font size.
    BubbleText(const QString &text, qreal fontSize, qreal lineHeight, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setColor(const QColor &color);
    // The widest the text may be; no limit below 1.
    void setMaximumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont textFont() const;
    qreal lineSpacing() const;
    void relayout();

    QString m_text;
    qreal m_fontSize;
    qreal m_lineHeight;
    QColor m_color;
    int m_maxWidth = 0;
    QSize m_size;
};

} // namespace vormeld
