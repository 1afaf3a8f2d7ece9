#pragma once

#include <QWidget>

class QStackedWidget;

namespace vormeld {

class VormeldLoader;

// Waiting and failing content: what a record or list shows while it loads (the
// loader at size 80, centred) and when it failed ("Error: " and the error's text,
// centred, plain text).
class CenteredLoader : public QWidget
{
    Q_OBJECT
public:
    explicit CenteredLoader(QWidget *parent = nullptr);
    VormeldLoader *loader() const { return m_loader; }

private:
    VormeldLoader *m_loader;
};

class ErrorText : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorText(const QString &errorText, QWidget *parent = nullptr);
    QString text() const;
};

namespace detail {
void replaceStackPage(QStackedWidget *stack, QWidget *old, QWidget *page);
}

// Shows `page` on `stack` in place of the page `current` holds (which goes, if
// any), and keeps it in `current`: for a page made anew for each error.
template<typename Page>
void showInPlace(QStackedWidget *stack, Page *&current, Page *page)
{
    detail::replaceStackPage(stack, current, page);
    current = page;
}

} // namespace vormeld
