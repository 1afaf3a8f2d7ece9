#pragma once

#include "features/search/search_queries.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class BackendClient;
class ProviderContainer;

// One found record: a round avatar, a title, a subtitle and a chevron or a
// status chip. A click or Return/Space asks to open it.
//
// Children by objectName: "title", "subtitle", "trailing".
class SearchResultTile : public QFrame
{
    Q_OBJECT
public:
    struct Look
    {
        QColor avatarBackground;
        QColor avatarForeground;
        QString avatarText;  // a letter, or empty for the icon
        int avatarIcon = -1; // an icons::AppIcon, or -1
        QString title;
        QString subtitle;    // empty: no subtitle
        QString chip;        // empty: a chevron
    };
    explicit SearchResultTile(const Look &look, QWidget *parent = nullptr);

signals:
    void activated();
};

// The application's one search page, laid over the whole window: a back arrow,
// the search field with a clear button while it holds text, and below it what
// the trimmed text finds in customers, conversations, schedule entries and
// invoices, section by section. Every change of the trimmed text starts a new
// search at once; only the newest one's result is ever shown. A tapped row
// closes the page, then opens its record.
//
// Children by objectName: "backButton", "searchField", "clearButton",
// "emptyPrompt", "loader", "errorText", "noResults", "results" (a scroll area
// with one "section" frame per kind that found rows, each with its "sectionTitle"
// and SearchResultTiles).
class GlobalSearchPage : public QWidget
{
    Q_OBJECT
public:
    GlobalSearchPage(ProviderContainer &container, BackendClient &client, QWidget *window);
    ~GlobalSearchPage() override;

    QLineEdit *searchField() const { return m_field; }
    // The text of the search whose result the page waits for or shows.
    QString lastSearch() const { return m_lastSearch; }
    // Closes the page; nothing reads a result.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void textEdited(const QString &text);
    void startSearch(const QString &text);
    QCoro::Task<> runSearch(quint64 generation, QString text);
    void showResults(const SearchResults &results);
    void showError(const QString &text);
    void addSection(QVBoxLayout *layout, int icon, const QString &title, const QColor &color,
                    const QList<QWidget *> &rows);
    QWidget *tile(const SearchResultTile::Look &look, std::function<void()> open);

    ProviderContainer &m_container;
    BackendClient &m_client;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QStackedWidget *m_body;
    QWidget *m_prompt;
    QWidget *m_loader;
    QWidget *m_shown = nullptr; // the error, "no results" or results page of the last search
    QString m_lastSearch;
    quint64 m_generation = 0;
    bool m_closing = false;
};

// Opens the search page over the window of `context`, and returns at once.
// Throws when the container has no backend client.
GlobalSearchPage *showGlobalSearch(QWidget *context, ProviderContainer &container);

} // namespace vormeld
