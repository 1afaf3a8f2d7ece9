/*
 * Swaps a button between its idle look and a disabled loading look, with a loader widget laid over
 * the space of the icon. The idle text and icon are kept in members, because the button's own text
 * and icon are overwritten while loading. The loader is in no layout, so it is placed by hand on
 * each setLoading(true) and each resize.
 */
#include "ui/widgets/loading_button.h"

#include "ui/widgets/vormeld_loader.h"

#include <QPixmap>

namespace vormeld {

LoadingButton::LoadingButton(const QString &text, const QIcon &icon, qreal loaderSize, QWidget *parent)
    : QPushButton(text, parent), m_text(text), m_icon(icon), m_loader(new VormeldLoader(loaderSize, this))
{
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    m_loader->hide();
}

void LoadingButton::setLoading(bool loading, const QString &loadingText)
{
    m_loading = loading;
    setEnabled(!loading);
    setText(loading ? loadingText : m_text);
    if (loading) {
        // An empty icon of the icon's size keeps the text where it stands.
        QPixmap room(iconSize());
        // A new QPixmap has undefined contents until it is filled.
        room.fill(Qt::transparent);
        setIcon(QIcon(room));
    } else {
        setIcon(m_icon);
    }
    m_loader->setVisible(loading);
    // Comes after setText() and the change of m_loading, because placeLoader() reads both.
    placeLoader();
}

void LoadingButton::setIdleText(const QString &text)
{
    m_text = text;
    // While loading, the new text is only stored; setLoading(false) shows it.
    if (!m_loading)
        setText(text);
}

void LoadingButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeLoader();
}

void LoadingButton::placeLoader()
{
    if (!m_loading)
        return;
    // Over the icon's place: icon and text stand centred, 4 pixels apart.
    const int content = iconSize().width() + 4 + fontMetrics().horizontalAdvance(text());
    // With a 200 pixel button, a 16 pixel icon and 80 pixels of text, content is 100, so the icon
    // starts at 50 and its centre is at 58.
    const QPoint iconCentre((width() - content) / 2 + iconSize().width() / 2, height() / 2);
    const QSize size = m_loader->sizeHint();
    m_loader->setGeometry(QRect(iconCentre - QPoint(size.width() / 2, size.height() / 2), size));
}

} // namespace vormeld
