#pragma once

#include <QFrame>
#include <QList>

namespace vormeld {

class ProviderContainer;
class PdfThemeTile;
struct AppSettings;

// The invoice page's choice of PDF design: the four designs as tiles that wrap,
// the settings' `invoiceTheme` selected. A tap stores the design in the settings,
// so it applies to every later export; an unknown stored value selects none.
// Each tile is a button named "pdfTheme_<id>" whose property "selected" tells
// whether it is the stored design.
class PdfThemeCard : public QFrame
{
    Q_OBJECT
public:
    explicit PdfThemeCard(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void showSelection(const AppSettings &settings);

    ProviderContainer &m_container;
    QList<PdfThemeTile *> m_tiles;
};

} // namespace vormeld
