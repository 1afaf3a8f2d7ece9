#pragma once

#include "services/settings/app_settings.h"

#include <QSize>
#include <QWidget>

#include <optional>

namespace vormeld {

class ProviderContainer;
class VormeldAppWrapper;

// The root view: the application's one window. It follows the settings record,
// so a change of theme, accent colour or text size restyles everything at once,
// and shows the current page on the page background. Until a page is set, an
// empty page stands in its place. The container must outlive the window.
class VormeldApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1200, 800};

    explicit VormeldApp(ProviderContainer &container, QWidget *parent = nullptr);

    // What the window shows (the router's current page); the window takes it
    // over and deletes the page it showed before. Null shows the empty page.
    void setContent(QWidget *page);
    QWidget *content() const;
    // Where a page given to setContent goes. A page made with it as its parent
    // is styled once, under the ancestors it keeps: one made apart is styled
    // again, with all it holds, when it is put in its place.
    QWidget *pageParent() const;

private:
    // The part of the settings record that decides the look.
    struct Look
    {
        QString themeName;
        quint32 accentColorDark = 0;
        quint32 accentColorLight = 0;
        QString textSize;
        bool operator==(const Look &) const = default;
    };

    void follow(const AppSettings &settings);

    VormeldAppWrapper *m_wrapper;
    // Restyling the whole application is costly: only a change of look does it.
    std::optional<Look> m_applied;
};

} // namespace vormeld
