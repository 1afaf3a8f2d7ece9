#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vormeld {

class PreferenceStore;
class ProviderContainer;
class ScreenRegistry;

namespace tour {
class PageDots;
class PageView;
} // namespace tour

// The first-run tour at "/onboarding": nine pages, each with a title, a subtitle
// and its tips. "Skip" on any page and "Get Started" on the last one record the
// tour as complete on this machine and open "/dashboard".
//
// Children by objectName: "pageCounter" ("1 of 9"), "skipButton", "pageView"
// with the pages "page0" to "page8" (QLabels "title", "subtitle", and per tip a
// frame "tip<i>" with QLabels "tipTitle" and "tipBody"), "pageDots",
// "backButton" (hidden on the first page) and "nextButton" ("Next", or "Get
// Started" on the last page).
class OnboardingScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingScreen(ProviderContainer &container, QWidget *parent = nullptr);

    // The machine-wide record of a finished or skipped tour (not per user).
    static constexpr auto kCompleteKey = "onboarding_complete_v1";
    static constexpr int kPageCount = 9;

    // False while the record is missing or holds something other than a bool.
    static bool isComplete(const PreferenceStore &store);
    static void markComplete(PreferenceStore &store);
    // Removes the record, so that the tour shows again.
    static void reset(PreferenceStore &store);

    int currentPage() const { return m_current; }

private:
    void _goToPage(int index);
    void _finish();
    // The page view settled on `index` after a swipe.
    void settled(int index);
    void restartFade();
    void refresh();

    ProviderContainer &m_container;
    int m_current = 0;
    QLabel *m_counter;
    tour::PageView *m_pages;
    tour::PageDots *m_dots;
    QPushButton *m_back;
    QPushButton *m_next;
    QVariantAnimation *m_fade;
};

// Registers OnboardingScreen.
void registerOnboardingScreen(ScreenRegistry &registry);

} // namespace vormeld
