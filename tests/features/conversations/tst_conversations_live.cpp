// The conversation list and the new-conversation dialog against the local
// backend: the list follows the user's conversations live, and the dialog
// stores what was typed (trimmed, blanks as null), links a picked customer and
// opens the new conversation over the list.

#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "features/conversations/conversation_providers.h"
#include "features/conversations/conversations_list_screen.h"
#include "features/conversations/new_conversation_dialog.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/labeled_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using namespace vormeld;
using vormeld::test::BackendFixture;
using vormeld::test::runTask;

namespace {

const QString kConversations = QStringLiteral("conversations");

// The list page of one signed-in user, shown, with its own plain router.
class LivePage
{
public:
    // Only the client, clock, preferences and router are replaced. The conversation list and the
    // customers come from their real providers, working through this user's client, and countdowns
    // follow the fixture's clock.
    explicit LivePage(BackendFixture &backend, BackendFixture::User &user)
        : router(std::make_shared<Router>(appRouteTable(), QStringLiteral("/conversations")))
        , container({override(backendClientProvider, user.client.get()),
                     override(clockProvider, static_cast<Clock *>(&backend.clock())),
                     override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                     override(routerProvider, router)})
        , screen(container)
    {
        screen.resize(700, 700);
        screen.show();
    }

    // Returns null when the click opened no dialog. The pointer is not owned by the caller, and
    // the tests keep it in a QPointer because the dialog can go away once it closes.
    NewConversationDialog *openDialog()
    {
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("newConversationButton")), Qt::LeftButton);
        return screen.findChild<NewConversationDialog *>();
    }

    // The order of these members matters: the container holds a pointer to the preferences and the
    // screen works on the container, so each is built after what it uses and destroyed before it.
    InMemoryPreferenceStore preferences;
    std::shared_ptr<Router> router;
    ProviderContainer container;
    ConversationsListScreen screen;
};

// Finds the labelled field by object name and returns the line edit inside it. The name has to
// exist, since the result is used without a check.
QLineEdit *edit(QWidget *dialog, const char *field)
{
    return dialog->findChild<LabeledTextField *>(QLatin1String(field))->lineEdit();
}

// Looks for QAbstractButton so that push buttons and tool buttons are both found by name.
void click(QWidget *dialog, const char *button)
{
    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QLatin1String(button)), Qt::LeftButton);
}

// Selects without a filter and with the user's own client, so the result is whatever the backend
// lets that user read. runTask waits for the reply.
QList<Row> conversationsOf(BackendFixture::User &user)
{
    return runTask(user.client->from(kConversations).select().execute());
}

// Gives the part after the prefix, "/conversation/c2" becoming "c2", and an empty string for any
// other page, including the list itself.
QString idOfLocation(const QString &location)
{
    const QString prefix = QStringLiteral("/conversation/");
    return location.startsWith(prefix) ? location.mid(prefix.size()) : QString();
}

} // namespace

class TestConversationsLive : public QObject
{
    Q_OBJECT
private:
    // QTest calls init() before and cleanup() after each test function, so every test starts with
    // a fixture of its own and the row counts below are not affected by the others.
    std::unique_ptr<BackendFixture> m_backend;

private Q_SLOTS:
    void init() { m_backend = std::make_unique<BackendFixture>(); }
    void cleanup() { m_backend.reset(); }

    void listShowsTheUsersConversationsLive()
    {
        BackendFixture::User &user = m_backend->signUpUser();
        BackendFixture::User &other = m_backend->signUpUser();
        const ConversationRepository repository(*user.client);
        runTask(repository.createConversation(user.id, QStringLiteral("Ann"), {}, {}, QStringLiteral("Quote")));
        // The clock moves on between the steps, so the page opens at a later time than the one at
        // which Ann's conversation was created.
        m_backend->clock().advance(1s);
        runTask(ConversationRepository(*other.client).createConversation(other.id, QStringLiteral("Not mine")));

        LivePage page(*m_backend, user);
        // The list arrives over the network, hence the wait. A single row, checked below to be
        // Ann's, also shows that the other user's conversation stays out.
        QTRY_COMPARE(page.screen.rows().size(), 1);
        QCOMPARE(page.screen.rows().first()->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Ann"));
        // Any age above zero leaves less than 30 full days, and the part of a day is dropped, so a
        // conversation only seconds old already reads 29.
        QCOMPARE(page.screen.rows().first()->findChild<QLabel *>(QStringLiteral("retentionText"))->text(),
                 QStringLiteral("Expires in 29 days"));

        // A conversation started elsewhere is the latest: it comes first.
        m_backend->clock().advance(1s);
        const Row newer = runTask(repository.createConversation(user.id, QStringLiteral("Bo")));
        // Nothing reloads the page: the second row has to come in through the live stream.
        QTRY_COMPARE(page.screen.rows().size(), 2);
        QCOMPARE(page.screen.rows().first()->conversationId(), newer.value(QStringLiteral("id")).toString());

        // Read before the click, from the same row that is clicked: Ann's has moved to second
        // place behind the newer one.
        const QString annId = page.screen.rows().at(1)->conversationId();
        QTest::mouseClick(page.screen.rows().at(1), Qt::LeftButton);
        QCOMPARE(idOfLocation(page.router->currentLocation()), annId);
    }

    void createsAConversationWithoutACustomer()
    {
        BackendFixture::User &user = m_backend->user();
        LivePage page(*m_backend, user);
        // A QPointer turns null by itself when the dialog is deleted, which makes it possible to
        // test it after closing.
        QPointer<NewConversationDialog> dialog = page.openDialog();
        QVERIFY(dialog);
        edit(dialog, "customerNameField")->setText(QStringLiteral("  Ann Lee "));
        edit(dialog, "subjectField")->setText(QStringLiteral(" Network upgrade "));
        edit(dialog, "emailField")->setText(QStringLiteral(" ann@example.com "));
        // Blanks only: trimming leaves nothing, and the column is then stored as null, not as an
        // empty string.
        edit(dialog, "phoneField")->setText(QStringLiteral("   "));
        click(dialog, "createButton");
        // Pressed twice before the first reply: still one conversation.
        click(dialog, "createButton");
        // The dialog closes when the reply is in. It may be hidden or already deleted by then, and
        // either counts as closed.
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        const QList<Row> rows = conversationsOf(user);
        // One row for two presses, and the check after the wait sees the stored result rather than
        // the state of the button.
        QCOMPARE(rows.size(), 1);
        const Row &row = rows.first();
        QCOMPARE(row.value(QStringLiteral("user_id")).toString(), user.id);
        QCOMPARE(row.value(QStringLiteral("customer_name")).toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(row.value(QStringLiteral("subject")).toString(), QStringLiteral("Network upgrade"));
        QCOMPARE(row.value(QStringLiteral("customer_email")).toString(), QStringLiteral("ann@example.com"));
        QVERIFY(row.value(QStringLiteral("customer_phone")).isNull());
        QVERIFY(row.value(QStringLiteral("customer_id")).isNull());

        // Opened over the list, so going back returns there.
        QCOMPARE(idOfLocation(page.router->currentLocation()), row.value(QStringLiteral("id")).toString());
        // Going back also shows that the dialog left nothing between the list and the
        // conversation.
        page.router->pop();
        QCOMPARE(page.router->currentLocation(), QStringLiteral("/conversations"));
        QTRY_COMPARE(page.screen.rows().size(), 1);
    }

    void createsAConversationLinkedToAPickedCustomer()
    {
        BackendFixture::User &user = m_backend->user();
        CustomerRepository customers(*user.client, m_backend->clock());
        const Row ann = runTask(customers.createCustomer(
            {.name = QStringLiteral("Ann Lee"), .email = QStringLiteral("ann@example.com"), .phone = QStringLiteral("555-0100")}));
        LivePage page(*m_backend, user);
        QPointer<NewConversationDialog> dialog = page.openDialog();
        click(dialog, "linkCustomerButton");
        auto *list = dialog->findChild<QListView *>(QStringLiteral("customerList"));
        // The picker loads the customers asynchronously, and there is no item to click until the
        // row has arrived.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        // A list view takes its mouse events on the viewport, and visualRect() is in viewport
        // coordinates, so the click has to go there and not to the view itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        // The fields stay editable: the edited name is stored, the link stays.
        edit(dialog, "customerNameField")->setText(QStringLiteral("Ann (office)"));
        edit(dialog, "subjectField")->setText(QStringLiteral("Printer"));
        click(dialog, "createButton");
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        const QList<Row> rows = conversationsOf(user);
        QCOMPARE(rows.size(), 1);
        const Row &row = rows.first();
        QCOMPARE(row.value(QStringLiteral("customer_name")).toString(), QStringLiteral("Ann (office)"));
        // Email and phone were never typed in this test: picking the customer filled them in. Only
        // the name was changed afterwards.
        QCOMPARE(row.value(QStringLiteral("customer_email")).toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(row.value(QStringLiteral("customer_phone")).toString(), QStringLiteral("555-0100"));
        // The link goes by the customer's id, so it survives a name that no longer matches the
        // customer's.
        QCOMPARE(row.value(QStringLiteral("customer_id")).toString(), ann.value(QStringLiteral("id")).toString());
        QCOMPARE(idOfLocation(page.router->currentLocation()), row.value(QStringLiteral("id")).toString());
    }

    void clearedLinkCreatesAnUnlinkedConversation()
    {
        BackendFixture::User &user = m_backend->user();
        // This customer has only a name, which is enough for the picker to fill in the name field.
        runTask(CustomerRepository(*user.client, m_backend->clock()).createCustomer({.name = QStringLiteral("Bo")}));
        LivePage page(*m_backend, user);
        QPointer<NewConversationDialog> dialog = page.openDialog();
        click(dialog, "linkCustomerButton");
        auto *list = dialog->findChild<QListView *>(QStringLiteral("customerList"));
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        // Clearing removes the link but not the text that came with it. The name is not typed
        // again below, so the stored "Bo" is what the pick left in the field.
        click(dialog, "clearLinkButton");
        edit(dialog, "subjectField")->setText(QStringLiteral("Hello"));
        click(dialog, "createButton");
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        const QList<Row> rows = conversationsOf(user);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("customer_name")).toString(), QStringLiteral("Bo"));
        // A cleared link is stored as null, the same as when no customer was ever picked.
        QVERIFY(rows.first().value(QStringLiteral("customer_id")).isNull());
    }
};

// As the class with Q_OBJECT is defined in this .cpp, the .moc include has to follow it.
VORMELD_TEST_MAIN(TestConversationsLive)
#include "tst_conversations_live.moc"
