#pragma once

#include <QLabel>

namespace vormeld {

// Plain text on one line (line breaks read as blanks) that, when its room is
// too small, ends in an ellipsis instead of being cut mid-letter; hovering it
// then shows the whole text. text() is always the whole text. It asks for no
// width of its own, so a long value never pushes its row wider. With
// setMaximumLines(n) it wraps at word boundaries onto at most n lines and the
// last one carries the ellipsis.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    explicit ElidedLabel(QWidget *parent) : ElidedLabel(QString(), parent) {}

    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

    // The text as painted at the current width.
    QString shownText() const;
    bool isElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString oneLine() const;
    // The lines shown at `width` and whether the text had to be cut.
    QStringList linesAt(int width, bool *cut = nullptr) const;

    int m_maxLines = 1;
};

} // namespace vormeld
