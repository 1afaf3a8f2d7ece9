// The chat export: its lines and proposed file name, and the page's save
// action through the save dialog into a temporary folder. Runs in the
// Asia/Kolkata zone (UTC+05:30, set by the build), so the conversion of the
// times to local time shows.
#include "features/messages/chat_export.h"
#include "features/messages/conversation_detail_screen.h"
#include "messages_harness.h"
#include "ui/widgets/message_bar.h"
#include "support/optional_text.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Checks the chat export in three steps: the proposed file name, the text, and the page's save
// button down to the bytes on disk. The expected texts are put together from heading(), one
// block() per message and kEnd, in that order, so a table row spells out only what is particular
// to it. One backend, made in initTestCase(), serves all tests, and those that open the page add a
// conversation of their own to it. Expected times are written in local time, which is why the zone
// is verified before anything else runs.
const QString kRule = QString(60, QChar(0x2500));

// The heading lines, down to the empty line after the first rule.
QStringList heading(const QStringList &about)
{
    // The given lines stand between the box and the first rule, with an empty line on either side
    // of them.
    return QStringList{QStringLiteral("╔══════════════════════════════════════════════════════════╗"),
                       QStringLiteral("║              VORMELD AI  —  CHAT EXPORT                 ║"),
                       QStringLiteral("╚══════════════════════════════════════════════════════════╝"), QString()}
        + about + QStringList{QString(), kRule, QString()};
}

// Content lines are taken as they are, so callers write the two-blank indent themselves. The block
// ends in an empty line, so the next label or kEnd can follow directly.
QStringList block(const QString &label, const QStringList &content)
{
    return QStringList{label, QString()} + content + QStringList{QString(), kRule, QString()};
}

const QString kEnd = QStringLiteral("  End of chat export — Vormeld AI");

// A null string leaves its column out of the row, while an empty one would be stored as empty.
// message(QString(), QString(), "yesterday") thus has neither sender nor content.
Row message(const QString &sender, const QString &content, const QString &createdAt = {})
{
    Row row;
    if (!sender.isNull())
        row.insert(QStringLiteral("sender"), sender);
    if (!content.isNull())
        row.insert(QStringLiteral("content"), content);
    if (!createdAt.isNull())
        row.insert(QStringLiteral("created_at"), createdAt);
    return row;
}

} // namespace

class TestChatExport : public QObject
{
    Q_OBJECT
private:
    // A pointer, so the backend starts only when the tests run and is taken down in
    // cleanupTestCase() instead of with the test object.
    std::unique_ptr<BackendFixture> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        // 09:05 UTC plus 5:30 is 14:35. A failure here skips all the tests, where a wrong zone
        // would otherwise show as puzzling differences in the texts.
        QCOMPARE(QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC).toLocalTime().time(), QTime(14, 35));
        m_backend = std::make_unique<BackendFixture>();
        m_backend->user();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void fileName_data()
    {
        QTest::addColumn<std::optional<QString>>("customerName");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("name");

        const QDate day(2026, 3, 10);
        // A missing name is replaced by the word "chat". An empty name, in the next row, is used
        // as it is and leaves two underscores in a row.
        QTest::newRow("no name") << std::optional<QString>() << day << "vormeld_chat_chat_20260310.txt";
        QTest::newRow("empty name") << std::optional<QString>(QString()) << day << "vormeld_chat__20260310.txt";
        // The é, & and ! are dropped before white space is replaced: "Café & Bakery" becomes
        // "Caf", two blanks, "Bakery", and the two blanks give one underscore. The other order
        // would give two.
        QTest::newRow("accents and punctuation") << std::optional<QString>(QStringLiteral("Blue Fox Café & Bakery!"))
                                                 << day << "vormeld_chat_Blue_Fox_Caf_Bakery_20260310.txt";
        // The name is not trimmed: its leading blank becomes an underscore after the fixed one,
        // and its last one stands before the date's. Tab, newline and blank together give one, and
        // "-" and "_" are kept.
        QTest::newRow("runs of white space") << std::optional<QString>(QStringLiteral(" Ann\t\n Lee-Smith_2 "))
                                             << QDate(2026, 1, 5) << "vormeld_chat__Ann_Lee-Smith_2__20260105.txt";
        // Dots and slashes are dropped like other punctuation, so the result is a plain file name
        // without folders.
        QTest::newRow("no way out of the folder")
            << std::optional<QString>(QStringLiteral("../../etc/passwd")) << day << "vormeld_chat_etcpasswd_20260310.txt";
    }

    void fileName()
    {
        QFETCH(std::optional<QString>, customerName);
        QFETCH(QDate, day);
        QFETCH(QString, name);
        QCOMPARE(chatExportFileName(customerName, day), name);
    }

    void text_data()
    {
        QTest::addColumn<QList<Row>>("messages");
        QTest::addColumn<std::optional<QString>>("customerName");
        QTest::addColumn<std::optional<QString>>("subject");
        QTest::addColumn<QStringList>("lines");

        const std::optional<QString> none;
        // text() passes 10:00 UTC as the export time, which is 15:30 in this zone.
        const QString exported = QStringLiteral("  Exported : 2026-03-10  15:30");

        // An empty subject gets no line, the same as a missing one, and the content loses its
        // white space at both ends.
        QTest::newRow("no name, no subject, no time")
            << QList<Row>{message(QStringLiteral("user"), QStringLiteral("  Hi there \n"))} << none
            << std::optional<QString>(QString())
            << heading({exported, QStringLiteral("  Messages : 1")}) + block(QStringLiteral("👤  You"), {"  Hi there"})
                   + QStringList{kEnd};

        // 09:05Z becomes 14:35. 23:50+02:00 is 21:50 UTC and so 03:20 on the next day. A time
        // without a zone is taken as local and stays 08:00, and one that can't be read leaves the
        // brackets out. A sender that is not known or is missing shows as Unknown, and missing
        // content still gives an indented line.
        QTest::newRow("every sender, times in local time")
            << QList<Row>{message(QStringLiteral("ai"), QStringLiteral("Hello"), QStringLiteral("2026-03-10T09:05:00.000Z")),
                          message(QStringLiteral("customer"), QStringLiteral("Thanks"),
                                  QStringLiteral("2026-03-10T23:50:00+02:00")),
                          message(QStringLiteral("system"), QStringLiteral("Moved"), QStringLiteral("2026-03-11 08:00:00")),
                          message(QString(), QString(), QStringLiteral("yesterday"))}
            << std::optional<QString>(QStringLiteral("Ann Lee")) << std::optional<QString>(QStringLiteral("Van repair"))
            << heading({QStringLiteral("  Customer : Ann Lee"), QStringLiteral("  Subject  : Van repair"), exported,
                        QStringLiteral("  Messages : 4")})
                   + block(QStringLiteral("🤖  AI Assistant  [2026-03-10 14:35]"), {"  Hello"})
                   + block(QStringLiteral("💬  Customer  [2026-03-11 03:20]"), {"  Thanks"})
                   + block(QStringLiteral("❓  Unknown  [2026-03-11 08:00]"), {"  Moved"})
                   + block(QStringLiteral("❓  Unknown"), {"  "}) + QStringList{kEnd};

        const QString ten = QStringLiteral("tenletters");
        // Six words of ten letters and five blanks make 65 characters and fit on a line; a seventh
        // would make 76 and does not. Fourteen words therefore wrap as 6, 6 and 2.
        const QString six = QStringList(6, ten).join(QLatin1Char(' '));
        // A word longer than a line stays whole on its own line, as the 80 letters do. Short
        // content keeps its line breaks and double blanks, with only its first line indented, and
        // content of white space alone leaves just the indent.
        QTest::newRow("wrapping")
            << QList<Row>{message(QStringLiteral("ai"), QStringList(14, ten).join(QLatin1Char(' '))),
                          message(QStringLiteral("ai"), QString(80, u'x') + QStringLiteral(" short")),
                          message(QStringLiteral("user"), QStringLiteral("Line one\nline two  end")),
                          message(QStringLiteral("user"), QStringLiteral(" \n "))}
            << none << none
            << heading({exported, QStringLiteral("  Messages : 4")})
                   + block(QStringLiteral("🤖  AI Assistant"), {"  " + six, "  " + six, "  " + ten + ' ' + ten})
                   + block(QStringLiteral("🤖  AI Assistant"), {"  " + QString(80, u'x'), QStringLiteral("  short")})
                   + block(QStringLiteral("👤  You"), {QStringLiteral("  Line one\nline two  end")})
                   + block(QStringLiteral("👤  You"), {QStringLiteral("  ")}) + QStringList{kEnd};
    }

    void text()
    {
        QFETCH(QList<Row>, messages);
        QFETCH(std::optional<QString>, customerName);
        QFETCH(std::optional<QString>, subject);
        QFETCH(QStringList, lines);
        const QDateTime exportedAt(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);
        const QString text = chatExportText(messages, customerName, subject, exportedAt);
        // An expected entry may itself hold a line break, as "Line one\nline two  end" does, so
        // the list is joined and split again to compare line by line. The empty string added at
        // the end stands for the text's final newline.
        QCOMPARE(text.split(QLatin1Char('\n')), lines.join(QLatin1Char('\n')).split(QLatin1Char('\n')) + QStringList{QString()});
    }

    // The save action: the dialog proposes the name, the file gets the export as
    // UTF-8 (replacing what was there), and the outcome is told in the message
    // bar; a cancelled dialog writes nothing and says nothing.
    void save_data()
    {
        QTest::addColumn<QString>("target"); // in the temporary folder; empty: the dialog is cancelled
        QTest::addColumn<bool>("existed");
        QTest::addColumn<QString>("bar"); // the message bar, before the path where it names one

        QTest::newRow("new file") << QStringLiteral("chat.txt") << false << QStringLiteral("Chat saved to ");
        QTest::newRow("replaces a file") << QStringLiteral("old.txt") << true << QStringLiteral("Chat saved to ");
        QTest::newRow("cancelled") << QString() << false << QString();
        // The folder "gone" is never created, so opening the file fails; the bar then gives the
        // system's reason and no path.
        QTest::newRow("folder gone") << QStringLiteral("gone/chat.txt") << false
                                     << QStringLiteral("Could not save chat: No such file or directory");
    }

    void save()
    {
        QFETCH(QString, target);
        QFETCH(bool, existed);
        QFETCH(QString, bar);
        BackendFixture::User &user = m_backend->user();
        MessagesHarness app(*m_backend, *user.client);
        const QString id = createConversation(user, {{QStringLiteral("customer_name"), QStringLiteral("Blue Fox Café & Bakery!")}});
        insertMessage(*user.client, id, QStringLiteral("customer"), QStringLiteral("Is the cake ready?"));
        // Gives the two messages different times, so their order is certain.
        m_backend->clock().advance(std::chrono::milliseconds(1));
        insertMessage(*user.client, id, QStringLiteral("ai"), QStringLiteral("Yes, pick it up at 3."));
        QTemporaryDir dir;
        const QString path = target.isEmpty() ? QString() : dir.filePath(target);
        if (existed) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the export and made of a letter that the export does not contain: if the
            // file were overwritten without being cut first, a "z" would remain and the last check
            // would find it.
            old.write(QByteArray(20000, 'z'));
        }

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *page = new ConversationDetailScreen(id, app.container);
        layout->addWidget(page);
        window.resize(900, 700);
        window.show();
        QTRY_COMPARE(page->bubbles().size(), 2);
        // The conversation record comes apart from its messages; the proposed
        // name is made from what the page has.
        QTRY_COMPARE(page->findChild<QLabel *>(QStringLiteral("conversationTitle"))->text(),
                     QStringLiteral("Blue Fox Café & Bakery!"));

        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("saveChatButton")), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<QFileDialog *>(QStringLiteral("saveChatDialog"))) && dialog->isVisible());
        // The proposed name carries the local day of the backend's clock, which need not be the
        // computer's.
        const QDate today = m_backend->clock().now().toLocalTime().date();
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), chatExportFileName(QStringLiteral("Blue Fox Café & Bakery!"), today));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Text files (*.txt)")});
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            // done() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, it still runs the file dialog's own version.
            dialog->selectFile(path);
            // Past the dialog's own checks (its question before replacing a file).
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        }
        settle();

        const MessageBar *shown = MessageBar::current(&window);
        // A bar that is absent or hidden counts as empty text, which is what the cancelled case
        // expects.
        const QString text = shown && shown->isVisible() ? shown->text() : QString();
        if (bar.isEmpty()) {
            QCOMPARE(text, QString());
            QVERIFY(QDir(dir.path()).isEmpty());
            return;
        }
        if (bar.startsWith(QLatin1String("Could not"))) {
            QCOMPARE(text, bar);
            QVERIFY(!QFile::exists(path));
            return;
        }
        QCOMPARE(text, bar + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xE2\x95\x94\xE2\x95\x90")); // ╔═ in UTF-8, no byte-order mark
        QVERIFY(bytes.endsWith("Vormeld AI\n"));
        QVERIFY(bytes.contains("\xF0\x9F\x92\xAC  Customer  [")); // 💬 in four bytes
        QVERIFY(bytes.contains("\n  Yes, pick it up at 3.\n"));
        // The text keeps the é that the file name drops, written as its two UTF-8 bytes.
        QVERIFY(bytes.contains("\n  Customer : Blue Fox Caf\xC3\xA9 & Bakery!\n"));
        QVERIFY(bytes.contains("\n  Messages : 2\n"));
        QVERIFY(!bytes.contains('z'));
    }

    // Nothing loaded, nothing to save: no dialog.
    void noMessages()
    {
        BackendFixture::User &user = m_backend->user();
        MessagesHarness app(*m_backend, *user.client);
        // The conversation exists but has no message rows.
        const QString id = createConversation(user);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *page = new ConversationDetailScreen(id, app.container);
        layout->addWidget(page);
        window.show();
        settle();
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("saveChatButton")), Qt::LeftButton);
        // Once the bar is up the click has been dealt with, so the missing file dialog below is
        // not just one still to open.
        QTRY_VERIFY(MessageBar::current(&window) && MessageBar::current(&window)->isVisible());
        QCOMPARE(MessageBar::current(&window)->text(), QStringLiteral("No messages to save."));
        QVERIFY(!page->findChild<QFileDialog *>());
    }
};

VORMELD_TEST_MAIN(TestChatExport)
#include "tst_chat_export.moc"
