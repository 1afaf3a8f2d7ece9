#include "ui/theme/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vormeld {

QString assetPath(const QString &assetName)
{
    // Asset names are the program's own constants; still, a name that climbs out
    // of the asset folder is not looked up.
    const QString clean = QDir::cleanPath(assetName);
    if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean.startsWith(QLatin1String("..")))
        return {};
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(clean);
    if (QFileInfo(beside).isFile())
        return beside;
    const QString resource = QStringLiteral(":/") + clean;
    if (QFileInfo(resource).isFile())
        return resource;
    return {};
}

} // namespace vormeld
