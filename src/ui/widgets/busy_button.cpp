/*
 * Swaps a button's label and icon for a centred loader while it is busy, and puts both back
 * afterwards.
 */
#include "ui/widgets/busy_button.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>

namespace vormeld {

BusyButton::BusyButton(const QString &label, QWidget *parent)
    : QPushButton(label, parent), m_label(label), m_loader(new VormeldLoader(20, this))
{
    setButtonStyle(this, ButtonStyle::Filled);
    m_loader->setObjectName(QStringLiteral("loader"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loader, 0, Qt::AlignCenter);
    m_loader->hide();
}

void BusyButton::setBusy(bool busy)
{
    // The icon is saved only on the change to busy: a second setBusy(true) would otherwise store
    // the empty icon over the kept one.
    if (busy != m_busy) {
        if (busy)
            m_icon = icon();
        setIcon(busy ? QIcon() : m_icon);
    }
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : m_label);
    m_loader->setVisible(busy);
}

} // namespace vormeld
