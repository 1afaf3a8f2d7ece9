// RouterView: which page it shows, which pages it keeps, the one shell frame
// around the shell's pages and the error page. The router here has no redirect.
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/page_overlay.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vormeld;

namespace {

// A page that notes whether it was closed before it went away, and how often
// it was moved to another parent after it was made.
class TestPage : public QLineEdit
{
public:
    explicit TestPage(const QString &name, QWidget *parent = nullptr) : QLineEdit(parent) { setObjectName(name); }
    bool closed = false;
    int moves = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        closed = true;
        QLineEdit::closeEvent(event);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange)
            ++moves;
        QLineEdit::changeEvent(event);
    }
};

struct Harness
{
    QList<RouteMatch> built; // every match a factory was called with
    QList<QPointer<QWidget>> places; // the parent each placed factory was given
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<RouterView> view;

    enum class Factories { Apart, Placed };

    explicit Harness(const QStringList &unregistered = {}, const QString &throwing = {},
                     Factories factories = Factories::Apart)
    {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{overrideWith(
            routerProvider,
            [](Ref &) { return std::make_shared<Router>(appRouteTable(), QString::fromLatin1(kInitialLocation)); })});
        ScreenRegistry registry;
        const RouteTable table = appRouteTable();
        for (const Route &route : table.routes()) {
            for (const QString &name : {route.name, route.children.isEmpty() ? QString() : route.children[0].name}) {
                if (name.isEmpty() || unregistered.contains(name))
                    continue;
                if (factories == Factories::Placed) {
                    registry.registerScreen(name, [this, name](const RouteMatch &match, ProviderContainer &,
                                                               QWidget *parent) -> QWidget * {
                        built.append(match);
                        places.append(parent);
                        return new TestPage(name, parent);
                    });
                    continue;
                }
                registry.registerScreen(name, [this, name, throwing](const RouteMatch &match,
                                                                     ProviderContainer &) -> QWidget * {
                    built.append(match);
                    if (name == throwing)
                        throw std::runtime_error("the screen failed to build");
                    return new TestPage(name);
                });
            }
        }
        view = std::make_unique<RouterView>(*container, registry);
        view->resize(400, 300);
        view->show();
    }

    Router &router() { return view->router(); }
    QString currentName() const { return view->currentPage() ? view->currentPage()->objectName() : QString(); }
};

enum class Overlay { Sheet, Dialog, BusyDialog, DialogOverSheet, WindowOverlay };

// Opens one overlay of `kind` from `page` and answers what a user would see.
QPointer<QWidget> openOverlay(Overlay kind, QWidget *page)
{
    switch (kind) {
    case Overlay::Sheet:
    case Overlay::DialogOverSheet: {
        auto *sheet = new BottomSheet(page);
        sheet->setDismissible(false);
        auto *content = new QLabel(QStringLiteral("Ann Lee, ann@x.io"));
        sheet->setContent(content);
        sheet->open();
        if (kind == Overlay::Sheet)
            return sheet;
        auto *dialog = new ConfirmDialog(QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete"), content);
        dialog->open();
        return dialog;
    }
    case Overlay::Dialog:
    case Overlay::BusyDialog: {
        auto *dialog = new ConfirmDialog(QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete"), page);
        dialog->setBusy(kind == Overlay::BusyDialog);
        dialog->open();
        return dialog;
    }
    case Overlay::WindowOverlay: {
        auto *overlay = new QLabel(QStringLiteral("Ann Lee, ann@x.io"), page->window());
        closeWithPage(overlay, page, [overlay] { overlay->deleteLater(); });
        overlay->show();
        return overlay;
    }
    }
    return nullptr;
}

bool onScreen(const QPointer<QWidget> &overlay)
{
    if (auto *sheet = qobject_cast<BottomSheet *>(overlay.data()))
        return sheet->isOpen();
    return overlay && overlay->isVisible();
}

} // namespace

Q_DECLARE_METATYPE(Overlay)

class TestRouterView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagesStayForPopAndGoWhenTheirEntryLeaves()
    {
        Harness h;
        QPointer<QWidget> dashboard = h.view->currentPage();
        QCOMPARE(h.currentName(), QStringLiteral("DashboardScreen"));

        h.router().push(QStringLiteral("/conversation/c1"));
        QPointer<TestPage> conversation = static_cast<TestPage *>(h.view->currentPage());
        QCOMPARE(conversation->objectName(), QStringLiteral("ConversationDetailScreen"));
        conversation->setText(QStringLiteral("half a reply"));

        h.router().push(QStringLiteral("/support"));
        QPointer<TestPage> support = static_cast<TestPage *>(h.view->currentPage());
        QVERIFY(conversation->isHidden() || !conversation->isVisible());
        h.router().pop();

        // The same page, as it was left; the popped one is closed and deleted.
        QCOMPARE(h.view->currentPage(), conversation.data());
        QCOMPARE(conversation->text(), QStringLiteral("half a reply"));
        QVERIFY(conversation->isVisible());
        QVERIFY(support && support->closed);
        QTRY_VERIFY(!support);

        // Replacing the stack drops every page below as well.
        h.router().go(QStringLiteral("/customers"));
        QVERIFY(conversation && conversation->closed);
        QTRY_VERIFY(!conversation);
        QTRY_VERIFY(!dashboard);
        QCOMPARE(h.currentName(), QStringLiteral("CustomersScreen"));

        // Going to the location already shown keeps its page.
        QPointer<QWidget> customers = h.view->currentPage();
        h.router().go(QStringLiteral("/customers"));
        QCoreApplication::processEvents();
        QCOMPARE(h.view->currentPage(), customers.data());
        QCOMPARE(h.built.size(), 4);
    }

    void oneShellFrameWhileTheLocationStaysInside()
    {
        Harness h;
        const QPointer<ShellFrame> shell = h.view->shell();
        QVERIFY(shell);
        QCOMPARE(shell->child(), h.view->currentPage());
        QVERIFY(h.view->currentPage()->isVisible());

        h.router().go(QStringLiteral("/invoices"));
        h.router().push(QStringLiteral("/invoices/7"));
        QCOMPARE(h.view->shell(), shell.data());
        QCOMPARE(shell->child(), h.view->currentPage());
        QCOMPARE(h.currentName(), QStringLiteral("InvoiceDetailScreen"));

        // A page outside the shell pushed over it: the frame waits underneath.
        h.router().push(QStringLiteral("/onboarding"));
        QCOMPARE(h.currentName(), QStringLiteral("OnboardingScreen"));
        QVERIFY(!h.view->currentPage()->isAncestorOf(shell) && !shell->isAncestorOf(h.view->currentPage()));
        QVERIFY(!shell->isVisible());
        h.router().pop();
        QCOMPARE(h.view->shell(), shell.data());
        QVERIFY(shell->isVisible());
        QCOMPARE(h.currentName(), QStringLiteral("InvoiceDetailScreen"));

        // Leaving the shell closes it with its pages.
        h.router().go(QStringLiteral("/login"));
        QVERIFY(!h.view->shell());
        QCOMPARE(h.currentName(), QStringLiteral("LoginScreen"));
        QVERIFY(h.view->currentPage()->isVisible());
        QTRY_VERIFY(!shell);

        // Coming back makes a new one.
        h.router().go(QStringLiteral("/dashboard"));
        QVERIFY(h.view->shell());
        QVERIFY(h.view->shell() != shell.data());
    }

    // A screen that builds in its place is given it: the shell's page area
    // for a page in the shell, the view's own stack for one outside it. It is
    // shown there without being moved again (a move styles it again, with all
    // it holds).
    void placedScreensAreBuiltWhereTheyAreShown_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("inShell");
        QTest::newRow("the first page") << QStringLiteral("/dashboard") << true;
        QTest::newRow("another tab") << QStringLiteral("/customers") << true;
        QTest::newRow("a page pushed in the shell") << QStringLiteral("/invoices/7") << true;
        QTest::newRow("a page outside the shell") << QStringLiteral("/onboarding") << false;
    }

    void placedScreensAreBuiltWhereTheyAreShown()
    {
        QFETCH(QString, location);
        QFETCH(bool, inShell);
        Harness h({}, {}, Harness::Factories::Placed);
        if (location != QLatin1String(kInitialLocation))
            h.router().push(location);

        auto *page = static_cast<TestPage *>(h.view->currentPage());
        QVERIFY(page->isVisible());
        QCOMPARE(page->moves, 0);
        QVERIFY(h.places.constLast());
        QCOMPARE(h.places.constLast().data(), page->parentWidget());
        QCOMPARE(bool(h.view->shell() && h.view->shell()->isAncestorOf(page)), inShell);
        if (inShell)
            QCOMPARE(h.view->shell()->child(), page);
    }

    void errorPage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("unregistered");
        QTest::addColumn<QString>("throwing");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown location") << QStringLiteral("/nowhere/7") << QString() << QString()
                                          << QStringLiteral("No route for location: /nowhere/7");
        QTest::newRow("screen not registered") << QStringLiteral("/team") << QStringLiteral("TeamScreen")
                                               << QString() << QStringLiteral("No screen registered for: TeamScreen");
        QTest::newRow("screen fails to build") << QStringLiteral("/team") << QString() << QStringLiteral("TeamScreen")
                                               << QStringLiteral("the screen failed to build");
    }

    void errorPage()
    {
        QFETCH(QString, location);
        QFETCH(QString, unregistered);
        QFETCH(QString, throwing);
        QFETCH(QString, error);
        Harness h({unregistered}, throwing);

        h.router().push(location);
        QWidget *page = h.view->currentPage();
        QCOMPARE(page->objectName(), QStringLiteral("routerErrorPage"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("routerErrorText"))->text(), error);
        QVERIFY(page->isVisible());

        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("routerErrorHome")), Qt::LeftButton);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(h.router().stack().size(), 1);
    }

    // The factory gets the whole match: what screenArguments reads from it.
    void screensReceiveTheirExtras()
    {
        Harness h;
        QVariantMap support{{QStringLiteral("category"), QStringLiteral("Billing")},
                            {QStringLiteral("context"), QStringLiteral("Invoice 7 is wrong")}};
        h.router().push(QStringLiteral("/support"), support);
        h.router().go(QStringLiteral("/ai-image"), QVariantMap{{QStringLiteral("showUseInPost"), true}});
        h.router().push(QStringLiteral("/ai-image"));

        QCOMPARE(h.built.size(), 4);
        const ScreenArguments supportArgs = screenArguments(h.built[1]);
        QCOMPARE(supportArgs.category, QStringLiteral("Billing"));
        QCOMPARE(supportArgs.context, QStringLiteral("Invoice 7 is wrong"));
        QVERIFY(screenArguments(h.built[2]).showUseInPost);
        QVERIFY(!screenArguments(h.built[3]).showUseInPost);
    }

    // Whatever a page opens goes when the page does: under another page, on a
    // sign-out (the stack replaced by the sign-in page), for a page in the
    // shell and one outside it. While the page stays shown, it stays.
    void overlaysGoWithTheirPage_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<Overlay>("overlay");
        QTest::addColumn<QString>("push"); // empty: a sign-out
        const QList<std::pair<const char *, Overlay>> overlays{{"sheet", Overlay::Sheet},
                                                               {"dialog", Overlay::Dialog},
                                                               {"dialog over a sheet", Overlay::DialogOverSheet},
                                                               {"window overlay", Overlay::WindowOverlay}};
        for (const auto &[name, kind] : overlays) {
            QTest::addRow("%s, sign-out", name) << "/customers" << kind << "";
            QTest::addRow("%s, a page over it", name) << "/customers" << kind << "/conversation/c1";
            QTest::addRow("%s outside the shell, sign-out", name) << "/conversation/c1" << kind << "";
            QTest::addRow("%s, another shell page over it", name) << "/support" << kind << "/customers/c1";
        }
        // A dialog that refuses to close while its work runs goes with the page.
        QTest::addRow("busy dialog, sign-out") << "/customers" << Overlay::BusyDialog << "";
    }
    void overlaysGoWithTheirPage()
    {
        QFETCH(QString, from);
        QFETCH(Overlay, overlay);
        QFETCH(QString, push);
        Harness h;
        h.router().go(from);
        QWidget *page = h.view->currentPage();
        const QPointer<QWidget> shown = openOverlay(overlay, page);
        QCoreApplication::processEvents();
        QVERIFY(onScreen(shown));
        h.router().go(from); // the same page stays: so does what it opened
        QCoreApplication::processEvents();
        QCOMPARE(h.view->currentPage(), page);
        QVERIFY(onScreen(shown));

        if (push.isEmpty())
            h.router().go(QStringLiteral("/login"));
        else
            h.router().push(push);
        QTRY_VERIFY(!onScreen(shown));
        if (push.isEmpty())
            QCOMPARE(h.currentName(), QStringLiteral("LoginScreen"));
    }

    // An overlay that steps aside for a route it pushed itself outlives that
    // route when it returns; when the route is replaced instead (another page
    // gone to, a sign-out), the overlay goes once it would have come back.
    void anOverlaySteppingAsideOutlivesItsOwnRoute_data()
    {
        QTest::addColumn<Overlay>("overlay");
        QTest::addColumn<QString>("leave"); // "pop", or the location gone to
        QTest::addColumn<bool>("stays");
        const QList<std::pair<const char *, Overlay>> overlays{{"sheet", Overlay::Sheet},
                                                               {"window overlay", Overlay::WindowOverlay}};
        for (const auto &[name, kind] : overlays) {
            QTest::addRow("%s, the route returns", name) << kind << "pop" << true;
            QTest::addRow("%s, another page gone to", name) << kind << "/support" << false;
            QTest::addRow("%s, sign-out", name) << kind << "/login" << false;
        }
    }
    void anOverlaySteppingAsideOutlivesItsOwnRoute()
    {
        QFETCH(Overlay, overlay);
        QFETCH(QString, leave);
        QFETCH(bool, stays);
        Harness h;
        h.router().go(QStringLiteral("/customers"));
        QWidget *page = h.view->currentPage();
        const QPointer<QWidget> shown = openOverlay(overlay, page);
        QCoreApplication::processEvents();
        QVERIFY(onScreen(shown));

        auto aside = std::make_unique<OverlayStepAside>(shown);
        shown->hide();
        h.router().push(QStringLiteral("/conversation/c1"));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(shown); // still there while its route is shown
        QVERIFY(h.view->currentPage() != page);

        if (leave == QLatin1String("pop"))
            h.router().pop();
        else
            h.router().go(leave);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (stays)
            QVERIFY(shown); // the guard still holds it
        aside.reset();
        if (shown && stays)
            shown->show();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (stays) {
            QVERIFY(shown);
            QVERIFY(onScreen(shown));
            QCOMPARE(h.view->currentPage(), page);
            // Stepped back, the overlay follows its page again.
            h.router().push(QStringLiteral("/conversation/c1"));
            QTRY_VERIFY(!onScreen(shown));
        } else {
            QTRY_VERIFY(!shown || !onScreen(shown));
        }
    }
};

VORMELD_TEST_MAIN(TestRouterView)
#include "tst_router_view.moc"
