/*
 * Finds the speech module's library and checks its version before handing out its entry table.
 * load() runs the search at its first call and keeps the answer, null included, so a failure is
 * not tried again. loadOnce() goes through the folders in order and gathers a reason for each one
 * that fails, for a single warning at the end.
 */
#include "platform/speech/speech_module.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace vormeld::speech_module {

namespace {

const Entry *loadOnce()
{
    QStringList folders;
    // The executable's folder is known only once an application object exists.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath());
    const QString built = QStringLiteral(VORMELD_SPEECH_MODULE_DIR);
    if (!folders.contains(built))
        folders.append(built);
    QStringList errors;
    for (const QString &folder : std::as_const(folders)) {
        QLibrary library(QDir(folder).filePath(QLatin1String(kModuleName)));
        if (!library.load()) {
            errors.append(library.errorString());
            continue;
        }
        // Stays loaded for the rest of the run (QLibrary unloads only when told).
        const auto entry = reinterpret_cast<EntryFunction>(library.resolve(kEntryName));
        const Entry *found = entry ? entry() : nullptr;
        // Checked before the table's functions are used, since another version may lay them out
        // differently; a mismatch moves on to the next folder.
        if (found && found->version == kVersion)
            return found;
        errors.append(library.fileName() + QStringLiteral(": not a speech module of this version"));
    }
    qWarning().noquote() << QStringLiteral("Speech recognition is not installed (%1)")
                                .arg(errors.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

const Entry *load()
{
    // Initialised by one thread while others wait, so the search runs once.
    static const Entry *const entry = loadOnce();
    return entry;
}

} // namespace vormeld::speech_module
