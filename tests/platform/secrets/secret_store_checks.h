#pragma once

#include "platform/secrets/secret_store.h"
#include "support/run_task.h"

#include <QTest>

namespace vormeld::test {

// What every SecretStore must do, checked on one store. `prefix` keeps the keys
// of one run apart from any left by an earlier one. Call with QVERIFY-style
// failure reporting: returns early on the first failed comparison.
inline void checkSecretStoreBehaviour(SecretStore &store, const QString &prefix)
{
    const QString session = prefix + QStringLiteral("session");
    const QString other = prefix + QStringLiteral("other");
    // A session record is a JSON text with a long token.
    const QString value = QStringLiteral(R"({"access_token":"%1","user":"Jürgen ✓"})")
                              .arg(QString(QByteArray(1500, 'k').toBase64()));

    QCOMPARE(runTask(store.read(session)), std::nullopt);
    runTask(store.write(session, value));
    QCOMPARE(runTask(store.read(session)), value);

    runTask(store.write(other, QStringLiteral("second")));
    runTask(store.write(session, QStringLiteral("replaced")));
    QCOMPARE(runTask(store.read(session)), QStringLiteral("replaced"));
    QCOMPARE(runTask(store.read(other)), QStringLiteral("second"));

    runTask(store.remove(session));
    QCOMPARE(runTask(store.read(session)), std::nullopt);
    QCOMPARE(runTask(store.read(other)), QStringLiteral("second"));
    runTask(store.remove(session)); // removing what is gone is fine
    runTask(store.remove(other));
    QCOMPARE(runTask(store.read(other)), std::nullopt);
}

// Collects the console lines of a test run.
class MessageLog
{
public:
    MessageLog() { s_lines.clear(); s_previous = qInstallMessageHandler(&MessageLog::record); }
    ~MessageLog() { qInstallMessageHandler(s_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        s_lines.append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace vormeld::test
