#include "ui/theme/adaptive.h"

#include <QCoreApplication>
#include <QWidget>

namespace vormeld {
namespace {

bool darkFor(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant value = w->property(VormeldAdaptive::kDarkProperty);
        if (value.isValid())
            return value.toBool();
    }
    const auto *app = QCoreApplication::instance();
    return app && app->property(VormeldAdaptive::kDarkProperty).toBool();
}

} // namespace

VormeldAdaptive::VormeldAdaptive(const QWidget *context) : m_dark(darkFor(context)) {}

VormeldAdaptive VormeldAdaptive::forBrightness(bool dark) { return VormeldAdaptive(dark); }

// The quieter text roles still read at 4.5:1 on every preset's page, cards,
// dialogs and fields (the tinted light pages and the pictured dark ones are the
// hardest grounds); they step down from the primary text by little.
//                                                 dark         light
QColor VormeldAdaptive::textPrimary() const   { return pick(0xFFFFFFFF, 0xDD000000); }
QColor VormeldAdaptive::textSecondary() const { return pick(0xC7FFFFFF, 0xFF575757); }
QColor VormeldAdaptive::textCaption() const   { return pick(0xB8FFFFFF, 0xFF5C5C5C); }
QColor VormeldAdaptive::textHint() const      { return pick(0xBFFFFFFF, 0xFF5C5C5C); }
QColor VormeldAdaptive::cardBg() const        { return pick(0xFF1E2A3A, 0xF2FFFFFF); }
QColor VormeldAdaptive::cardBgStrong() const  { return pick(0xFF243040, 0xFAFFFFFF); }
QColor VormeldAdaptive::cardBgSubtle() const  { return pick(0xFF182030, 0xE0FFFFFF); }
QColor VormeldAdaptive::borderNormal() const  { return pick(0x62FFFFFF, 0x73000000); }
QColor VormeldAdaptive::borderFocused() const { return pick(0xB3FFFFFF, 0xDD000000); }
QColor VormeldAdaptive::inputFill() const     { return pick(0x1AFFFFFF, 0xB8FFFFFF); }

} // namespace vormeld
