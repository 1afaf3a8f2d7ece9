// vormeld-local-backend: the local stand-in for the hosted backend.
#include "localbackend/local_backend.h"
#include "localbackend/mail_transport.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At file scope because a signal handler is handed no context. onSignal() writes to end 1 and the
// notifier in main() watches end 0; both are -1 until socketpair() fills them.
int signalPipe[2] = {-1, -1};

// Can interrupt the program at any point, so it may only make calls POSIX allows in a handler:
// write() is one, Qt calls and stdio are not. The byte's value carries nothing; its arrival wakes
// the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Flushes after each line, since stdout is block-buffered when it goes to a pipe or file: a script
// waiting for the listening line would otherwise see nothing until the buffer fills or the program
// ends.
void printLine(const QString &text, FILE *stream = stdout)
{
    std::fputs(qPrintable(text + '\n'), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    vormeld::localbackend::LocalBackend::keepFreedMemory();
    QCoreApplication::setApplicationName("vormeld-local-backend");

    QCommandLineParser parser;
    parser.setApplicationDescription("The local stand-in for the hosted backend: auth, REST, realtime, storage and "
                                     "server functions on one port, backed by SQLite.");
    parser.addHelpOption();
    // GenericDataLocation does not contain the application's name, so the folder's own name is
    // appended here.
    const QString defaultData =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vormeld-local-backend";
    const QCommandLineOption dataOption("data", "The data folder (default: " + defaultData + ").", "DIR", defaultData);
    const QCommandLineOption portOption("port", "The port (default 54321; 0 picks a free one).", "N", "54321");
    const QCommandLineOption hostOption("host", "The address to listen on (default 127.0.0.1).", "ADDRESS", "127.0.0.1");
    const QCommandLineOption keyOption("print-anon-key", "Prints the public anon key of the data folder and exits.");
    const QCommandLineOption roleOption("role", "Sets the role (admin, tester or none, given after the address) of "
                                                "the user with this e-mail address and exits.",
                                        "EMAIL");
    const QCommandLineOption mailCaOption("mail-ca-file", "Also trusts the certificate authorities in this PEM file "
                                                          "for mail servers (e.g. a test Dovecot's own CA).",
                                          "FILE");
    const QCommandLineOption maxRowsOption(
        "max-rows",
        QStringLiteral("The most rows one read answers, as the hosted backend's max-rows setting (default %1; 0: no "
                       "cap).")
            .arg(vormeld::localbackend::LocalBackend::kDefaultMaxRows),
        "N", QString::number(vormeld::localbackend::LocalBackend::kDefaultMaxRows));
    const QCommandLineOption statementTimeoutOption(
        "statement-timeout",
        QStringLiteral("The longest a REST read or write may run, in milliseconds, before it stops with 57014 "
                       "(default %1).")
            .arg(vormeld::localbackend::LocalBackend::kDefaultStatementTimeout.count()),
        "MS", QString::number(vormeld::localbackend::LocalBackend::kDefaultStatementTimeout.count()));
    parser.addOptions({dataOption, portOption, hostOption, keyOption, roleOption, mailCaOption, maxRowsOption,
                       statementTimeoutOption});
    // An option takes one value, so --role carries the e-mail address and the role follows as a
    // positional argument.
    parser.addPositionalArgument("role", "With --role: admin, tester or none.", "[ROLE]");
    // Ends the process itself on --help, an unknown option or a missing value, so the code below
    // sees only options that parsed.
    parser.process(app);

    const QString data = parser.value(dataOption);
    // This branch and the --role one return before --port and --host are looked at. With both
    // options given, the key is printed and no role is set. Exit code 1 means the work failed, 2 a
    // wrong command line.
    if (parser.isSet(keyOption)) {
        QString error;
        const QString key = vormeld::localbackend::LocalBackend::anonKeyFor(data, &error);
        if (key.isEmpty()) {
            printLine("Error: " + error, stderr);
            return 1;
        }
        printLine(key);
        return 0;
    }
    if (parser.isSet(roleOption)) {
        const QStringList rest = parser.positionalArguments();
        QString error;
        if (rest.size() != 1) {
            printLine("Error: --role needs an e-mail address and one of admin, tester, none", stderr);
            return 2;
        }
        if (!vormeld::localbackend::LocalBackend::setUserRoleIn(data, parser.value(roleOption), rest.first(), &error)) {
            printLine("Error: " + error, stderr);
            return 1;
        }
        printLine("Role set.");
        return 0;
    }

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const QHostAddress host(parser.value(hostOption));
    // toUInt() fails on a negative number or stray text, and the upper bound keeps the cast to
    // quint16 below from wrapping: 65536 would become 0, which asks for any free port.
    // QHostAddress parses addresses only, so a host name is null and refused.
    if (!portOk || port > 65535 || host.isNull()) {
        printLine("Error: invalid --port or --host", stderr);
        return 2;
    }
    bool maxRowsOk = false;
    const qint64 maxRows = parser.value(maxRowsOption).toLongLong(&maxRowsOk);
    if (!maxRowsOk || maxRows < 0) {
        printLine("Error: --max-rows needs a whole number, 0 or more", stderr);
        return 2;
    }
    bool timeoutOk = false;
    const qint64 statementTimeout = parser.value(statementTimeoutOption).toLongLong(&timeoutOk);
    if (!timeoutOk || statementTimeout < 1) {
        printLine("Error: --statement-timeout needs a whole number of milliseconds, 1 or more", stderr);
        return 2;
    }

    // Ctrl-C and SIGTERM end the event loop through a pipe, so the backend
    // closes its connections and database from normal code.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    // A signal that comes while the backend is still starting is not lost: its byte waits in the
    // socket and ends the loop once exec() runs.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    // Installed only after the socket pair exists, as the handler may write to it at once.
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarts system calls that a signal interrupts, where the system can, rather than failing
    // them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    vormeld::localbackend::LocalBackend backend;
    backend.setRecordsFunctionCalls(false);
    backend.setMaxRows(maxRows);
    backend.setStatementTimeout(std::chrono::milliseconds(statementTimeout));
    if (parser.isSet(mailCaOption)) {
        vormeld::localbackend::MailTransportOptions mail;
        mail.caFile = QFileInfo(parser.value(mailCaOption)).absoluteFilePath();
        backend.setMailTransportOptions(mail);
    }
    QString error;
    if (!backend.start(data, quint16(port), host, &error)) {
        printLine("Error: " + error, stderr);
        return 1;
    }
    // Printed only once start() has succeeded, so a script can take this line as the sign that
    // requests may come.
    printLine(QStringLiteral("vormeld-local-backend listening on %1 anon key %2")
                  .arg(backend.url().toString(), backend.anonKey()));
    const int code = app.exec();
    backend.stop();
    printLine("vormeld-local-backend stopped.");
    return code;
}
