/*
 * Asks whether a customer is to be deleted and supplies the notice shown while that happens; the
 * deletion itself is the caller's work. confirmCustomerDeletion() opens the question, suspends
 * until it is finished and turns the dialog's result into a bool. The caller then opens a
 * DeletingNotice and has to call finish() after success and failure alike, because m_finished is
 * what lets the notice close. Both windows delete themselves on closing, so a pointer to one that
 * is held across a wait needs a guard.
 */
#include "features/customers/customer_deletion.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/button_icon.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/vormeld_loader.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

using style::css;

namespace {

// Fixed colours: the warning reads the same on every preset, light or dark.
const QColor kPaleRed(0xFF, 0xEB, 0xEE);
const QColor kBorderRed(0xE5, 0x73, 0x73);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kDarkRed(0xB7, 0x1C, 0x1C);
const QColor kGrey(0x9E, 0x9E, 0x9E);

// One line of what the deletion takes (or, muted, leaves).
QWidget *deleteItem(AppIcon icon, const QString &text, bool muted)
{
    // Created without a parent; the layout of the box takes it over when the item is added there.
    auto *item = new QWidget;
    item->setObjectName(QStringLiteral("deleteItem"));
    item->setProperty("muted", muted);
    auto *layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto *iconLabel = new QLabel;
    icons::setLabelIcon(iconLabel, icon, muted ? kGrey : kRed, 18);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("text"));
    QFont font = label->font();
    font.setItalic(muted);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(css(muted ? kGrey : kDarkRed)));
    layout->addWidget(iconLabel);
    layout->addWidget(label, 1);
    return item;
}

} // namespace

// Builds the whole dialog once, row by row. The labels, the box and the buttons start without a
// parent and become children of the dialog when the outer layout, installed near the end, receives
// them.
CustomerDeleteDialog::CustomerDeleteDialog(const QString &name, QWidget *parent)
    : QDialog(parent), m_cancel(new QPushButton(QStringLiteral("Cancel"))),
      m_delete(new QPushButton(QStringLiteral("Delete Everything")))
{
    setObjectName(QStringLiteral("CustomerDeleteDialog"));
    setWindowTitle(QStringLiteral("Delete Customer"));
    setModal(true);
    setMinimumWidth(400);

    auto *warning = new QLabel;
    warning->setFixedSize(40, 40);
    warning->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(warning, AppIcon::Warning, kRed, 22);
    // The radius is half of the fixed 40 pixel side, which makes the square label a circle; the
    // two numbers have to change together.
    warning->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(css(kPaleRed)));
    auto *title = new QLabel(QStringLiteral("Delete Customer"));
    title->setObjectName(QStringLiteral("title"));
    setTextStyle(title, TextStyle::HeadlineSmall);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(warning);
    titleRow->addWidget(title, 1);

    // The name is escaped, so it shows as written and only the bold is markup.
    auto *question = new QLabel(QStringLiteral("Permanently delete <b>%1</b> and all their data?").arg(name.toHtmlEscaped()));
    question->setObjectName(QStringLiteral("question"));
    // Set explicitly instead of leaving Qt to detect the format, so the bold tag and the escaped
    // characters are read as markup whatever the name holds. A name such as "A & B" is escaped
    // above and shows as "A & B" again.
    question->setTextFormat(Qt::RichText);
    question->setWordWrap(true);
    setTextStyle(question, TextStyle::BodyLarge);

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("deleteList"));
    // The selector by object name keeps the background and the border on the box itself; plain
    // declarations without it would be inherited by the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#deleteList { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(css(kPaleRed), css(kBorderRed)));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    boxLayout->setSpacing(4);
    auto *heading = new QLabel(QStringLiteral("THIS WILL DELETE:"));
    heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = style::unitFont(heading->font(), 12, QFont::Bold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(kDarkRed)));
    boxLayout->addWidget(heading);
    boxLayout->addSpacing(4);
    boxLayout->addWidget(deleteItem(AppIcon::Delete, QStringLiteral("All conversations & messages"), false));
    boxLayout->addWidget(deleteItem(AppIcon::Delete, QStringLiteral("All appointments"), false));
    boxLayout->addWidget(deleteItem(AppIcon::LinkOff, QStringLiteral("Invoices kept but unlinked"), true));
    boxLayout->addWidget(deleteItem(AppIcon::Delete, QStringLiteral("Customer profile"), false));

    auto *undo = new QLabel(QStringLiteral("This cannot be undone."));
    undo->setObjectName(QStringLiteral("undoWarning"));
    undo->setStyleSheet(QStringLiteral("color: %1;").arg(css(kRed)));

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonStyle(m_cancel, ButtonStyle::Text);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    setButtonIcon(m_delete, icons::appIcon(AppIcon::DeleteForever, Qt::white));
    setButtonStyle(m_delete, ButtonStyle::Danger);
    setConfirmingButton(m_delete, m_cancel);
    m_delete->setFocus();
    // Both buttons end in QDialog::finished, with Rejected or Accepted as the result, and that
    // signal is what confirmCustomerDeletion() waits for. Escape takes the same way through
    // reject().
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    layout->addLayout(titleRow);
    layout->addWidget(question);
    layout->addWidget(box);
    layout->addWidget(undo);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

// `name` is a reference and is read before the first suspension, while the caller's string still
// exists. Code added after the co_await must not use it without a copy of its own.
QCoro::Task<bool> confirmCustomerDeletion(QWidget *parent, const QString &name)
{
    auto *dialog = new CustomerDeleteDialog(name, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the event loop keeps running while the coroutine waits; exec()
    // would block here in a nested loop.
    dialog->open();
    // Rejected is the answer when the wait ends without a result, which is how a parent that goes
    // away comes out as false. The dialog deletes itself on closing, so it is not touched after
    // this line.
    const int result = co_await awaitResult(dialog, &QDialog::finished, int(QDialog::Rejected));
    co_return result == QDialog::Accepted;
}

// ---- DeletingNotice

DeletingNotice::DeletingNotice(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DeletingNotice"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    const VormeldAdaptive adaptive(this);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("noticeCard"));
    // Limited to the card by its object name, so the loader and the text inside do not get the
    // border too.
    card->setStyleSheet(QStringLiteral("QFrame#noticeCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(css(palette().color(QPalette::Window)), css(adaptive.borderNormal())));
    auto *text = new QLabel(QStringLiteral("Deleting customer data…"));
    text->setObjectName(QStringLiteral("text"));
    text->setAlignment(Qt::AlignCenter);
    setTextStyle(text, TextStyle::BodyLarge);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(32, 28, 32, 28);
    cardLayout->setSpacing(16);
    cardLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    cardLayout->addWidget(text);
    auto *layout = new QVBoxLayout(this);
    // Without margins the card fills the frameless window, and its border serves as the window's
    // edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

// The flag is raised first, so that a close event or another reject() arriving from now on is let
// through. The base class is called directly, past the override below.
void DeletingNotice::finish()
{
    m_finished = true;
    QDialog::reject();
}

void DeletingNotice::reject()
{
    // Escape: the deletion cannot be left while it runs.
    if (m_finished)
        QDialog::reject();
}

// An ignored event leaves the window open and the object alive, so the deletion on close does not
// take place before finish(). Once finished, the base handler may call reject(), which passes by
// the same flag.
void DeletingNotice::closeEvent(QCloseEvent *event)
{
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void DeletingNotice::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred over the application window.
    adjustSize();
    // The parent can be a page deep inside the window, so the centre is taken from its top-level
    // window, whose geometry is in screen coordinates like the position given to move(). The size
    // has to be settled before: a 300 x 200 notice over a 1000 x 700 window at (100, 50) lands
    // near (450, 300).
    if (const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame = rect();
        frame.moveCenter(window->geometry().center());
        move(frame.topLeft());
    }
}

} // namespace vormeld
