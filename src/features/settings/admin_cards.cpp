/*
 * Two settings cards for administrators: one publishes the running app's version for a chosen
 * platform, the other loads, clears and resets the Facebook sign-in log and grant through the
 * backend. Both hold their state in members and redraw from it: a coroutine changes the members,
 * then calls showVersions() or showState(), which drops the old widgets and builds new ones. The
 * coroutines start from button clicks, and the version card also loads once on construction. A
 * card can be destroyed while a coroutine waits, so the code tests a QPointer to the card after a
 * wait before it touches members again. Publishing goes through PublishVersionDialog, which lets
 * only a blank or https address be accepted.
 */
#include "features/settings/admin_cards.h"

#include "data/core_providers.h"
#include "data/repositories/signed_in_user.h"
#include "data/repositories/social_accounts_repository.h"
#include "features/settings/account_cards.h"
#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/json.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/saving_dialog.h"
#include "ui/widgets/vormeld_loader.h"
#include "update/update_providers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld::settings {

using icons::AppIcon;

namespace {

// A QColor built from a plain number like this ignores the top byte and is opaque; the see-through
// tint comes from withAlpha in tintedBox().
const QColor kGreen(0xFF43A047u);
const QColor kDeepOrange(0xFFFF5722u);

// A box tinted in `color` holding `content`.
QFrame *tintedBox(const QColor &color, QWidget *content, const QString &name)
{
    auto *box = new PaintedBox(style::withAlpha(color, 0.12), QColor(), 10);
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    // The layout makes the box the parent of `content`, so showState() frees both by deleting the
    // box alone.
    layout->addWidget(content);
    return box;
}

// Takes the ids listed in platforms(). "web" has no branch of its own and gets the globe, as does
// an id not named here.
AppIcon platformIcon(const QString &platform)
{
    if (platform == QLatin1String("windows"))
        return AppIcon::Dashboard;
    if (platform == QLatin1String("android"))
        return AppIcon::Robot;
    if (platform == QLatin1String("ios"))
        return AppIcon::Smartphone;
    return AppIcon::Globe;
}

bool isHttpsAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

// ---------------------------------------------------------------- versions

const QList<AdminVersionCard::Platform> &AdminVersionCard::platforms()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first text is the key used in the app_versions table, in m_newest and
    // m_publishing and in the widgets' object names; the second is only shown. The order here is
    // the order of the rows on the card.
    static const QList<Platform> all{{QStringLiteral("windows"), QStringLiteral("Windows")},
                                     {QStringLiteral("android"), QStringLiteral("Android")},
                                     {QStringLiteral("ios"), QStringLiteral("iOS")},
                                     {QStringLiteral("web"), QStringLiteral("Web")}};
    return all;
}

// Builds the fixed frame once; only the contents of m_rows change later. m_rows is created without
// an owner and gets one when it is set as the layout of `rows`, which must happen before
// showVersions() fills it.
AdminVersionCard::AdminVersionCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_body(new QStackedWidget), m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("adminVersionCard"));
    // Read once for the "This device" line and for the comparison in showVersions().
    // _updatePlatform() reads the provider again for the version it publishes.
    m_version = container.read(currentVersionProvider);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(AppIcon::Update, style::brandPrimary(), 20));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *device = styledLabel(QStringLiteral("This device: v") + m_version, TextStyle::TitleSmall, QStringLiteral("deviceVersion"));
    device->setFont(style::unitFont(14, QFont::Bold));
    texts->addWidget(device);
    auto *hint = styledLabel(QStringLiteral("Tap Publish to push this version to users."), TextStyle::BodySmall);
    setTextColor(hint, TextColor::Secondary);
    texts->addWidget(hint);
    header->addLayout(texts, 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("versionsRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(icons::appIcon(AppIcon::Refresh, VormeldAdaptive(this).textSecondary()));
    header->addWidget(refresh);
    layout->addLayout(header);
    layout->addWidget(thinDivider());

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    auto *rows = new QWidget;
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    // The order of these two calls matters: showVersions() picks the pages by index, 0 for the
    // loader and 1 for the rows.
    m_body->addWidget(loading);
    m_body->addWidget(rows);
    layout->addWidget(m_body);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content));
    connect(refresh, &QToolButton::clicked, this,
            [this] { fireAndForget(_loadVersions(), QStringLiteral("AdminVersionCard._loadVersions")); });
    showVersions();
    fireAndForget(_loadVersions(), QStringLiteral("AdminVersionCard._loadVersions"));
}

// Without a stored row the line is "DB: —". A row with version 2.1.0 and a null address gives "DB:
// 2.1.0"; with an address, " · has download link" follows. The test is for null, so a missing
// address has to be stored as null, not as empty text.
QString AdminVersionCard::databaseLine(const QString &platform) const
{
    const QVariantMap row = m_newest.value(platform);
    QString line = QStringLiteral("DB: ") + (row.isEmpty() ? QStringLiteral("—") : row.value(QStringLiteral("version")).toString());
    if (!row.isEmpty() && !row.value(QStringLiteral("download_url")).isNull())
        line += QStringLiteral(" · has download link");
    return line;
}

// Redraws the card from m_loading, m_newest, m_publishing and m_version. Call it after changing
// one of them, as nothing else carries the change to the screen.
void AdminVersionCard::showVersions()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // takeAt() hands over the layout item but not its widget, so both are deleted. The old frames
    // and their Publish buttons are gone at once: keep no pointer to a row across a call of this
    // method.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Platform &platform : platforms()) {
        const QVariantMap row = m_newest.value(platform.id);
        // The check for an empty row comes first because a missing version would otherwise compare
        // as empty text. A platform that was never published thus does not count as matching.
        const bool matches = !row.isEmpty() && row.value(QStringLiteral("version")).toString() == m_version;
        const bool force = row.value(QStringLiteral("force_update")).toBool();
        auto *frame = new PaintedBox(QColor(), matches ? kGreen : style::withAlpha(QColor(Qt::gray), 0.3), 10);
        frame->setObjectName(QStringLiteral("versionRow_") + platform.id);
        auto *rowLayout = new QHBoxLayout(frame);
        rowLayout->setContentsMargins(12, 8, 8, 8);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(iconLabel(platformIcon(platform.id), VormeldAdaptive(this).textSecondary(), 20));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *label = styledLabel(platform.label, TextStyle::BodyLarge);
        label->setWordWrap(false);
        label->setFont(style::unitFont(14, QFont::DemiBold));
        titleRow->addWidget(label);
        if (matches) {
            QLabel *check = iconLabel(AppIcon::CheckCircle, kGreen, 16);
            check->setObjectName(QStringLiteral("versionMatches"));
            titleRow->addWidget(check);
        }
        if (force) {
            auto *badge = new PillLabel(material::orange500, 4);
            badge->setObjectName(QStringLiteral("forceBadge"));
            badge->setText(QStringLiteral("FORCE"));
            badge->setTextFormat(Qt::PlainText);
            badge->setContentsMargins(5, 1, 5, 1);
            style::setTypeStyle(badge, TextStyle::LabelSmall, Qt::white);
            titleRow->addWidget(badge);
        }
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        auto *line = styledLabel(databaseLine(platform.id), TextStyle::BodySmall, QStringLiteral("databaseLine"));
        setTextColor(line, TextColor::Secondary);
        texts->addWidget(line);
        rowLayout->addLayout(texts, 1);
        auto *publish = new BusyButton(QStringLiteral("Publish"));
        publish->setObjectName(QStringLiteral("publish_") + platform.id);
        setButtonStyle(publish, ButtonStyle::Tonal);
        // The button is new after each redraw, so the busy state has to come from m_publishing. A
        // platform without an entry there reads as false.
        publish->setBusy(m_publishing.value(platform.id));
        // The id is captured by value, as the click comes long after the loop has ended. The test
        // of m_publishing ignores a click while an insert for this platform is still running;
        // other platforms are not held back.
        connect(publish, &QPushButton::clicked, this, [this, id = platform.id] {
            if (!m_publishing.value(id))
                fireAndForget(_updatePlatform(id), QStringLiteral("AdminVersionCard._updatePlatform"));
        });
        rowLayout->addWidget(publish);
        m_rows->addWidget(frame);
    }
}

// Shows the loader, reads the published versions and keeps one row per platform in m_newest. Both
// success and failure end with the loader replaced by the rows, unless the card is gone by then.
QCoro::Task<> AdminVersionCard::_loadVersions()
{
    // Becomes null when the card is destroyed. The coroutine can outlive the card while it waits,
    // and reading a member through a dangling `this` would crash, so the pointer is tested after
    // the wait on the error path too.
    QPointer self = this;
    m_loading = true;
    showVersions();
    BackendClient *client = m_container.read(backendClientProvider);
    const QueryBuilder query = client->from(QStringLiteral("app_versions"))
                                   .select(QStringLiteral("platform, version, download_url, force_update, created_at"))
                                   .order(QStringLiteral("created_at"), false);
    try {
        const QList<Row> rows = co_await query.executeAll();
        if (!self)
            co_return;
        QHash<QString, QVariantMap> newest;
        // The first row met for a platform wins and later ones are skipped, so the result rests on
        // the order asked for in the query. With windows 1.4 followed by windows 1.3, 1.4 is kept.
        for (const Row &row : rows) {
            const QString platform = row.value(QStringLiteral("platform")).toString();
            if (!newest.contains(platform))
                newest.insert(platform, row);
        }
        m_newest = newest;
    } catch (const std::exception &error) {
        // The previous rows stay; nothing is shown.
        qWarning().noquote() << "Loading the published versions failed:" << vormeld::errorText(error);
        if (!self)
            co_return;
    }
    m_loading = false;
    showVersions();
}

// Asks for the address and the force flag, inserts a row for the running version and redraws. The
// platform is taken by value so that the coroutine owns it; a reference could dangle once the
// first wait returns control to the caller.
QCoro::Task<> AdminVersionCard::_updatePlatform(QString platform)
{
    QPointer self = this;
    const QString version = m_container.read(currentVersionProvider);
    const QVariantMap row = m_newest.value(platform);
    QString label;
    for (const Platform &p : platforms()) {
        if (p.id == platform)
            label = p.label;
    }
    // The address and the force flag start from the newest known row, so publishing again carries
    // them over unless the user changes them. Without a row they start empty and off.
    auto *dialog = new PublishVersionDialog(label, version, row.value(QStringLiteral("download_url")).toString(),
                                            row.value(QStringLiteral("force_update")).toBool(), this);
    dialog->open();
    QPointer<PublishVersionDialog> dialogGuard = dialog;
    const int answer = co_await awaitResult(dialog, &QDialog::finished, QDialog::Rejected);
    // The dialog is a child of the card and is destroyed with it. The raw pointer may be used only
    // after this test.
    if (!dialogGuard)
        co_return;
    // Deletion waits for the event loop, so the dialog can still be asked for its values below. An
    // immediate delete, or a new wait before those two reads, would leave `dialog` dangling.
    dialog->deleteLater();
    if (!self || answer != QDialog::Accepted)
        co_return;
    const std::optional<QString> downloadUrl = dialog->downloadUrl();
    const bool force = dialog->forceUpdate();
    ProviderContainer &container = m_container;
    // Set only after the dialog was accepted, and cleared on both outcomes below. The redraw that
    // follows is what makes the button look busy.
    m_publishing.insert(platform, true);
    showVersions();
    BackendClient *client = container.read(backendClientProvider);
    // Publishing adds a row and does not change an earlier one. A blank address goes in as an
    // empty QVariant, which databaseLine() sees as null, so the same map can serve both the insert
    // and the display.
    const Row inserted{{QStringLiteral("platform"), platform},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("download_url"), downloadUrl ? QVariant(*downloadUrl) : QVariant()},
                       {QStringLiteral("force_update"), force}};
    const QueryBuilder insert = client->from(QStringLiteral("app_versions")).insert(inserted);
    try {
        co_await insert.execute();
        if (!self)
            co_return;
        // The inserted row takes the place of the newest one locally, without a new load. It has
        // no created_at, which the card does not read. The busy flag must be cleared before the
        // redraw, or the new button would start busy.
        m_newest.insert(platform, inserted);
        m_publishing.insert(platform, false);
        showVersions();
        showBar(this, container, label + QStringLiteral(" published as v") + version + QStringLiteral(" ✓"),
                MessageKind::Success, std::chrono::seconds(3));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // m_newest is untouched on failure, so the row goes back to the version it showed before
        // and the button can be pressed again.
        m_publishing.insert(platform, false);
        showVersions();
        MessageBarOptions options = MessageBarOptions::errorUntilClosed();
        options.duration = std::chrono::seconds(86400);
        MessageBar::show(this, QStringLiteral("Failed: ") + vormeld::errorText(error), options,
                         *container.read(clockProvider));
    }
}

// Builds the form, prefilled with the given address and force flag. Accepting is possible only
// through the handler of m_publish, so after an accepted dialog downloadUrl() is either nothing or
// an address that passed isHttpsAddress().
PublishVersionDialog::PublishVersionDialog(const QString &label, const QString &version, const QString &downloadUrl,
                                           bool force, QWidget *parent)
    : QDialog(parent),
      m_url(new QLineEdit(downloadUrl)),
      m_force(new SettingsSwitch),
      m_forceText(styledLabel({}, TextStyle::BodySmall, QStringLiteral("forceSubtitle"))),
      m_error(styledLabel({}, TextStyle::BodySmall, QStringLiteral("publishError"))),
      m_publish(new QPushButton(QStringLiteral("Publish"))),
      m_guard(new DiscardGuard(this))
{
    setObjectName(QStringLiteral("publishVersionDialog"));
    setWindowTitle(QStringLiteral("Publish ") + label);
    setModal(true);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(styledLabel(QStringLiteral("Publish ") + label, TextStyle::TitleLarge));
    auto *band = styledLabel(QStringLiteral("v") + version, TextStyle::HeadlineSmall, QStringLiteral("publishVersion"));
    band->setAlignment(Qt::AlignCenter);
    band->setFont(style::unitFont(22, QFont::Bold));
    band->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 10px;")
                            .arg(style::css(style::withAlpha(style::brandPrimary(), 0.12))));
    layout->addWidget(band);
    auto *heading = styledLabel(QStringLiteral("Download URL (optional)"), TextStyle::LabelLarge);
    layout->addWidget(heading);
    m_url->setObjectName(QStringLiteral("downloadUrlField"));
    m_url->setPlaceholderText(QStringLiteral("https://example.com/downloads/VormeldAI-Setup.msix"));
    m_url->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_url->setMinimumHeight(38);
    m_url->addAction(icons::appIcon(AppIcon::Link, VormeldAdaptive(this).textSecondary()), QLineEdit::LeadingPosition);
    layout->addWidget(m_url);
    auto *note = styledLabel(QStringLiteral("Shown as the \"Download\" button in the update prompt."), TextStyle::BodySmall);
    setTextColor(note, TextColor::Secondary);
    layout->addWidget(note);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(material::red600)));
    m_error->hide();
    layout->addWidget(m_error);

    auto *forceRow = new QFrame;
    forceRow->setObjectName(QStringLiteral("forceRow"));
    auto *forceLayout = new QHBoxLayout(forceRow);
    forceLayout->setContentsMargins(12, 8, 12, 8);
    auto *forceTexts = new QVBoxLayout;
    forceTexts->addWidget(styledLabel(QStringLiteral("Force Update"), TextStyle::BodyLarge));
    setTextColor(m_forceText, TextColor::Secondary);
    forceTexts->addWidget(m_forceText);
    forceLayout->addLayout(forceTexts, 1);
    m_force->setObjectName(QStringLiteral("forceSwitch"));
    // This must come before setChecked(), which has no effect on a button that is not checkable.
    m_force->setCheckable(true);
    m_force->setChecked(force);
    m_force->setOnColor(material::orange500);
    forceLayout->addWidget(m_force);
    layout->addWidget(forceRow);
    layout->addWidget(styledLabel(QStringLiteral("Users on older versions will see an update prompt."), TextStyle::BodySmall));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("publishCancel"));
    setButtonStyle(cancel, ButtonStyle::Text);
    buttons->addWidget(cancel);
    m_publish->setObjectName(QStringLiteral("publishConfirm"));
    m_publish->setIcon(icons::appIcon(AppIcon::Publish, Qt::white));
    setButtonStyle(m_publish, ButtonStyle::Filled);
    setConfirmingButton(m_publish, cancel);
    buttons->addWidget(m_publish);
    layout->addLayout(buttons);

    connect(m_force, &QAbstractButton::toggled, this, &PublishVersionDialog::showForce);
    // textEdited fires for the user's typing only, not for setText(). The message therefore goes
    // away with the first correction and returns only if the next attempt to publish fails the
    // test again.
    connect(m_url, &QLineEdit::textEdited, this, [this] { m_error->hide(); });
    // "Cancel" means to drop the edited address; only Escape and the close button ask.
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(m_publish, &QPushButton::clicked, this, [this] {
        // Users are sent to this address: it must be a secure one.
        const std::optional<QString> address = this->downloadUrl();
        if (address && !isHttpsAddress(*address)) {
            m_error->setText(QStringLiteral("Enter an https:// address or leave it blank."));
            m_error->show();
            return;
        }
        accept();
    });
    // The switch was set before its signal was connected, and setting it to off emits nothing
    // anyway. Without this call the text under "Force Update" and the border would stay blank
    // until the first toggle.
    showForce();
}

// Qt sends both Escape and the window's close button through this virtual method. When the guard
// says no, the base method is not called and the dialog stays open.
void PublishVersionDialog::reject()
{
    if (m_guard->mayReject())
        QDialog::reject();
}

// Spaces around the address are dropped, and a field with only spaces counts as blank. The check
// before accepting and the stored row both use this method, so what was checked is what gets
// published.
std::optional<QString> PublishVersionDialog::downloadUrl() const
{
    const QString address = m_url->text().trimmed();
    return address.isEmpty() ? std::nullopt : std::optional<QString>(address);
}

bool PublishVersionDialog::forceUpdate() const
{
    return m_force->isChecked();
}

// Typing hides the label but leaves its text in place, so the hidden flag decides whether an error
// stands. isHidden() is used because isVisible() would also be false while the dialog itself is
// not on screen.
QString PublishVersionDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Brings the explanation and the border in line with the switch. Runs on each toggle and once at
// the end of the constructor.
void PublishVersionDialog::showForce()
{
    const bool on = m_force->isChecked();
    m_forceText->setText(on ? QStringLiteral("Users cannot skip — they must update to continue.")
                            : QStringLiteral("Users can dismiss the update prompt."));
    // The parent is the forceRow frame only after the switch was added to that frame's layout, so
    // this method must not run earlier in the constructor.
    QWidget *row = m_force->parentWidget();
    // The selector names the frame by its object name because QLabel is a QFrame too: a plain
    // QFrame rule would also draw the border around the labels inside. Renaming forceRow in the
    // constructor means changing it here.
    row->setStyleSheet(QStringLiteral("QFrame#forceRow { border: 1px solid %1; border-radius: 10px; }")
                           .arg(style::css(on ? material::orange500 : style::withAlpha(QColor(Qt::gray), 0.35))));
}

// ---------------------------------------------------------------- OAuth debug

AdminOAuthDebugCard::AdminOAuthDebugCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_clear(new QToolButton),
      m_load(new BusyButton(QStringLiteral("Load Log"))),
      m_revoke(new BusyButton(QStringLiteral("Revoke Facebook Permissions && Reconnect"))),
      m_boxes(new QVBoxLayout)
{
    // The constructor builds the fixed header and buttons; the boxes below them belong to
    // showState(), which is called last to give the card its first contents.
    setObjectName(QStringLiteral("adminOAuthDebugCard"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(AppIcon::BugReport, material::orange500, 20));
    auto *title = styledLabel(QStringLiteral("Facebook OAuth Debug"), TextStyle::TitleSmall);
    title->setFont(style::unitFont(14, QFont::Bold));
    header->addWidget(title, 1);
    m_clear->setObjectName(QStringLiteral("clearLogButton"));
    m_clear->setToolTip(QStringLiteral("Clear log"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(icons::appIcon(AppIcon::DeleteOutline, VormeldAdaptive(this).textSecondary()));
    header->addWidget(m_clear);
    m_load->setObjectName(QStringLiteral("loadLogButton"));
    m_load->setIcon(icons::appIcon(AppIcon::Refresh, Qt::white));
    setControlLook(m_load, ControlLook::OrangeButton);
    header->addWidget(m_load);
    layout->addLayout(header);
    m_revoke->setObjectName(QStringLiteral("revokeButton"));
    m_revoke->setIcon(icons::appIcon(AppIcon::LinkOff, Qt::white));
    setControlLook(m_revoke, ControlLook::DeepOrangeButton);
    layout->addWidget(m_revoke);
    auto *note = styledLabel(QStringLiteral("Use this if pages return empty ({\"data\":[]}). Clears the cached Facebook grant "
                                     "and opens a fresh login screen without the bad Instagram scopes."),
                      TextStyle::BodySmall);
    setTextColor(note, TextColor::Secondary);
    layout->addWidget(note);
    m_boxes->setSpacing(8);
    layout->addLayout(m_boxes);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Card(content));

    // The flag is tested here and set inside _fetchLog() before its first wait, so a second click
    // cannot start another load while one is running. The revoke button below works the same way
    // with m_revoking.
    connect(m_load, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            fireAndForget(_fetchLog(), QStringLiteral("AdminOAuthDebugCard._fetchLog"));
    });
    connect(m_clear, &QToolButton::clicked, this,
            [this] { fireAndForget(_clearLog(), QStringLiteral("AdminOAuthDebugCard._clearLog")); });
    connect(m_revoke, &QPushButton::clicked, this, [this] {
        if (!m_revoking)
            fireAndForget(_revokeAndReconnect(), QStringLiteral("AdminOAuthDebugCard._revokeAndReconnect"));
    });
    showState();
}

// Cuts a stamp after the seconds and puts a space in place of the "T". A stamp of 24 characters
// with the "T" at index 10 loses its last five characters and gets a space at index 10. One of 19
// characters or fewer is returned as it came, "T" included.
QString AdminOAuthDebugCard::shownStamp(const QString &stamp)
{
    if (stamp.size() <= 19)
        return stamp;
    QString shown = stamp.left(19);
    const qsizetype t = shown.indexOf(u'T');
    if (t >= 0)
        shown[t] = u' ';
    return shown;
}

// Redraws the card from its members: the optional ones each add a box when set, in the order
// details, pages found, error, log. Several can show together, such as an older log under a new
// error.
void AdminOAuthDebugCard::showState()
{
    m_load->setBusy(m_loading);
    m_revoke->setBusy(m_revoking);
    m_revoke->setText(m_revoking ? QStringLiteral("Revoking...") : QStringLiteral("Revoke Facebook Permissions && Reconnect"));
    m_clear->setVisible(m_log.has_value());
    // Items and widgets are deleted separately, as takeAt() gives up only the item. A tinted box
    // takes its contents with it, and the scroll area takes the log label.
    while (QLayoutItem *item = m_boxes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (m_details) {
        auto *details = styledLabel(*m_details, TextStyle::BodySmall, QStringLiteral("detailsText"));
        details->setFont(mono);
        m_boxes->addWidget(tintedBox(kDeepOrange, details, QStringLiteral("detailsBox")));
    }
    if (m_pagesFound) {
        // Zero pages is a result of its own, not a missing one: it shows in red with a warning
        // sign, one or more in green. When the number is unknown, m_pagesFound is unset and the
        // box is left out, together with the stamp.
        const bool found = *m_pagesFound >= 1;
        const QColor color = found ? kGreen : material::red600;
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(iconLabel(found ? AppIcon::CheckCircle : AppIcon::Warning, color, 18));
        auto *pages = new QLabel(QStringLiteral("Pages found: ") + QString::number(*m_pagesFound));
        pages->setObjectName(QStringLiteral("pagesFound"));
        pages->setTextFormat(Qt::PlainText);
        pages->setWordWrap(true);
        style::setTypeStyle(pages, TextStyle::BodyMedium, color, 600);
        rowLayout->addWidget(pages, 1);
        if (m_stamp) {
            auto *stamp = styledLabel(shownStamp(*m_stamp), TextStyle::BodySmall, QStringLiteral("logStamp"));
            setTextColor(stamp, TextColor::Secondary);
            rowLayout->addWidget(stamp);
        }
        m_boxes->addWidget(tintedBox(color, row, QStringLiteral("pagesBox")));
    }
    if (m_error) {
        auto *error = colouredLabel(*m_error, TextStyle::BodySmall, material::red600, QStringLiteral("debugError"));
        m_boxes->addWidget(tintedBox(material::red600, error, QStringLiteral("errorBox")));
    }
    if (m_log) {
        auto *log = styledLabel(*m_log, TextStyle::BodySmall, QStringLiteral("logText"));
        log->setFont(mono);
        log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("logScroll"));
        // Lets the label follow the width of the scroll area; otherwise it would keep its own
        // size. Together with the height limit, a long log scrolls inside the card instead of
        // stretching the page.
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(400);
        scroll->setFrameShape(QFrame::StyledPanel);
        scroll->setWidget(log);
        m_boxes->addWidget(scroll);
        auto *copy = styledLabel(QStringLiteral("Tap and hold to copy. Token values are truncated for safety."), TextStyle::BodySmall);
        QFont italic = copy->font();
        italic.setItalic(true);
        copy->setFont(italic);
        setTextColor(copy, TextColor::Secondary);
        m_boxes->addWidget(copy);
    } else if (!m_loading && !m_error && !m_details) {
        // Reached only with no log, no load running, no error and no details, so the hint does not
        // compete with a result. It comes back after a successful _clearLog(), which resets all of
        // these.
        auto *hint = styledLabel(QStringLiteral("Tap \"Load Log\" to fetch debug output from the most recent OAuth attempt."),
                          TextStyle::BodySmall, QStringLiteral("debugHint"));
        setTextColor(hint, TextColor::Secondary);
        m_boxes->addWidget(hint);
    }
}

namespace {

// Text is returned as it is, and another kind of value is written out as JSON: "expired" stays
// expired, while an object such as {"code":5} appears as its JSON text. Callers test that the key
// exists first.
QString errorOf(const QVariantMap &body)
{
    const QVariant error = body.value(QStringLiteral("error"));
    return error.typeId() == QMetaType::QString ? error.toString() : QString::fromUtf8(json::write(error));
}

} // namespace

// Asks the backend function for the stored log and takes over its fields. The earlier log stays on
// screen while the request runs and also if it fails, with the error shown beside it.
QCoro::Task<> AdminOAuthDebugCard::_fetchLog()
{
    QPointer self = this;
    m_loading = true;
    m_error.reset();
    showState();
    const FunctionsClient functions = m_container.read(backendClientProvider)->functions();
    const QString name = QStringLiteral("meta_oauth");
    const JsonObjectBuilder body{{QStringLiteral("action"), QStringLiteral("get_debug_log")}};
    try {
        const FunctionResponse reply = co_await functions.invoke(name, body);
        if (!self)
            co_return;
        // toMap() gives an empty map for a reply that is not an object, so the type is tested
        // separately to tell an empty object from no object at all.
        const bool hasBody = reply.data.typeId() == QMetaType::QVariantMap;
        const QVariantMap map = reply.data.toMap();
        if (reply.status == 200 && hasBody) {
            // Treats a missing key and a null value alike, as nothing. An empty text or a zero
            // still counts as a value, so a count of 0 reaches showState() and is shown.
            const auto field = [&map](const char *key) -> std::optional<QVariant> {
                const QVariant v = map.value(QLatin1String(key));
                return v.isNull() ? std::nullopt : std::optional<QVariant>(v);
            };
            // All three fields are replaced together, with nothing where the reply has none, so a
            // count or stamp from an earlier load cannot stand next to a new log.
            m_log = field("log") ? std::optional<QString>(field("log")->toString()) : std::nullopt;
            m_pagesFound = field("pages_found") ? std::optional<qint64>(field("pages_found")->toLongLong()) : std::nullopt;
            m_stamp = field("updated_at") ? std::optional<QString>(field("updated_at")->toString()) : std::nullopt;
        } else {
            // A status other than 200 and a 200 without an object both end here. The backend's own
            // error is preferred; the fixed text is used when it sent none.
            m_error = hasBody && map.contains(QStringLiteral("error")) ? errorOf(map)
                                                                        : QStringLiteral("No debug log found. Run OAuth first.");
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_error = vormeld::errorText(error);
    }
    m_loading = false;
    showState();
}

// Deletes the signed-in user's log rows on the backend, then empties the card. Without a signed-in
// user it returns with nothing changed.
QCoro::Task<> AdminOAuthDebugCard::_clearLog()
{
    QPointer self = this;
    BackendClient *client = m_container.read(backendClientProvider);
    const std::optional<QString> userId = signedInUserId(*client);
    if (!userId)
        co_return;
    // The filter on user_id confines the deletion to this user's rows; dropping it would widen the
    // request to the whole table.
    const QueryBuilder query =
        client->from(QStringLiteral("oauth_debug_logs")).remove().eq(QStringLiteral("user_id"), *userId);
    try {
        co_await query.execute();
        if (!self)
            co_return;
        // Emptied only after the backend has confirmed. If the deletion fails, the log stays on
        // screen and the error is added.
        m_log.reset();
        m_pagesFound.reset();
        m_stamp.reset();
        m_error.reset();
        m_details.reset();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_error = vormeld::errorText(error);
    }
    showState();
}

// After a confirmation, revokes the Facebook grant, pauses, asks for a fresh sign-in address and
// opens it in the browser. The steps depend on each other: a revoke that does not answer 200 ends
// with an error and no browser.
QCoro::Task<> AdminOAuthDebugCard::_revokeAndReconnect()
{
    QPointer self = this;
    const QString title = QStringLiteral("Revoke & Reconnect?");
    const QString question = QStringLiteral(
        "This will:\n\n"
        "1. Tell Facebook to delete the cached app permission (clearing the bad Instagram scopes)\n"
        "2. Remove your stored Facebook accounts from Vormeld AI\n"
        "3. Open the Facebook login screen for a clean reconnect\n\n"
        "Your posts and analytics data will not be deleted.");
    // "&&": a lone "&" would mark a shortcut letter.
    const QString label = QStringLiteral("Revoke && Reconnect");
    const bool yes = co_await confirm(this, title, question, label);
    if (!self || !yes)
        co_return;
    // Taken as a local because refreshList() needs the container even when the card is gone, and
    // m_container could not be read through a destroyed card.
    ProviderContainer &container = m_container;
    m_revoking = true;
    m_details.reset();
    m_error.reset();
    showState();
    BackendClient *client = container.read(backendClientProvider);
    const FunctionsClient functions = client->functions();
    const QString userId = signedInUserId(*client).value_or(QString());
    UrlLauncher *launcher = container.read(urlLauncherProvider);
    Clock &clock = *container.read(clockProvider);
    const QString name = QStringLiteral("meta_oauth");
    // Once the revoke was asked for, the stored accounts may be gone: the list
    // is read again however this ends, also when the card was closed meanwhile.
    // The container is the root's, and stands while the client it was given does.
    const QPointer<BackendClient> clientGuard = client;
    const auto refreshList = [&container, clientGuard] {
        if (clientGuard)
            container.invalidate(socialAccountsProvider);
    };
    try {
        const JsonObjectBuilder revokeBody{{QStringLiteral("action"), QStringLiteral("revoke_permissions")}};
        const FunctionResponse reply = co_await functions.invoke(name, revokeBody);
        // An early return skips the refresh at the end, so the list is refreshed here first. The
        // two later tests inside this block do the same; a new wait added here needs the same pair
        // of lines.
        if (!self) {
            refreshList();
            co_return;
        }
        const QVariantMap map = reply.data.toMap();
        m_details = map.value(QStringLiteral("details")).toString();
        // The log, count and stamp are dropped whatever the status was, and the redraw shows the
        // revoke's details before the pause and the second request.
        m_log.reset();
        m_pagesFound.reset();
        m_stamp.reset();
        showState();
        if (reply.status == 200) {
            QCoro::Task<> pause = clock.delay(std::chrono::milliseconds(600));
            co_await std::move(pause);
            if (!self) {
                refreshList();
                co_return;
            }
            const JsonObjectBuilder urlBody{{QStringLiteral("action"), QStringLiteral("get_oauth_url")},
                                            {QStringLiteral("user_id"), userId}};
            const FunctionResponse second = co_await functions.invoke(name, urlBody);
            if (!self) {
                refreshList();
                co_return;
            }
            if (second.status == 200) {
                // The address comes from a reply, so it is parsed strictly and checked before the
                // browser gets it. A failed check throws to the catch below, which puts the text
                // into m_error like a failed request.
                const QUrl url(second.data.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
                if (!isSecureSignInUrl(url))
                    throw AppException(QStringLiteral("The sign-in address is not a secure web address."));
                // A browser that does not open is reported in a passing message, not in m_error.
                // The revoke itself has gone through at this point, and the card still returns to
                // its normal state.
                if (!launcher->open(url)) {
                    MessageBarOptions options;
                    options.duration = std::chrono::seconds(4);
                    MessageBar::show(this, QStringLiteral("Could not open browser — try connecting manually."), options,
                                     clock);
                }
            }
        } else {
            // For example, a reply with status 500 and no "error" key shows "Revoke failed (status
            // 500)".
            m_error = map.contains(QStringLiteral("error"))
                          ? errorOf(map)
                          : QStringLiteral("Revoke failed (status ") + QString::number(reply.status) + QStringLiteral(")");
        }
    } catch (const std::exception &error) {
        if (self)
            m_error = vormeld::errorText(error);
    }
    // Comes before the test of `self` because it does not touch the card: the list is refreshed
    // after success, after an error and after the card was closed during a failed request.
    refreshList();
    if (!self)
        co_return;
    m_revoking = false;
    showState();
}

} // namespace vormeld::settings
