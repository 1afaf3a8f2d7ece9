#pragma once

#include <QIcon>
#include <QPushButton>

namespace vormeld {

class VormeldLoader;

// A push button that, while loading, shows the application loader in place of
// its icon (and a text of its own), disabled.
class LoadingButton : public QPushButton
{
    Q_OBJECT
public:
    LoadingButton(const QString &text, const QIcon &icon, qreal loaderSize = 18, QWidget *parent = nullptr);
    void setLoading(bool loading, const QString &loadingText);
    // The label shown while not loading.
    void setIdleText(const QString &text);
    QString idleText() const { return m_text; }
    bool isLoading() const { return m_loading; }
    VormeldLoader *loader() const { return m_loader; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLoader();

    QString m_text;
    QIcon m_icon;
    VormeldLoader *m_loader;
    bool m_loading = false;
};

} // namespace vormeld
