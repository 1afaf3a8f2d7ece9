/*
 * Builds mail, phone and web links from plain text and passes a link on to the desktop only when
 * isLaunchableUrl(), the check behind both canOpen() and open(), accepts it.
 */
#include "platform/launcher/url_launcher.h"

#include <QDesktopServices>

namespace vormeld {

namespace {

QByteArray uriComponent(const QString &text)
{
    // Letters, digits and - . _ ~ stay as they are by default; the second argument adds the rest.
    // "a & b" becomes "a%20%26%20b", so a "&" in a subject cannot start another item.
    return QUrl::toPercentEncoding(text, "!~*'()");
}

QUrl linkWithPath(const QString &scheme, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    // Decoded mode takes the text literally: a "?" in it becomes %3F instead of starting the
    // query.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

} // namespace

QUrl mailtoUrl(const QString &address, const QString &subject, const QString &body)
{
    QUrl url = linkWithPath(QStringLiteral("mailto"), address);
    QByteArrayList items;
    if (!subject.isEmpty())
        items << "subject=" + uriComponent(subject);
    if (!body.isEmpty())
        items << "body=" + uriComponent(body);
    if (!items.isEmpty())
        url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    return url;
}

QUrl telUrl(const QString &number)
{
    return linkWithPath(QStringLiteral("tel"), number);
}

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

QUrl webUrlFromUserText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const bool hasWebScheme = trimmed.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                              || trimmed.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    const QUrl url(hasWebScheme ? trimmed : QStringLiteral("https://") + trimmed);
    return isWebUrl(url) ? url : QUrl();
}

bool isLaunchableUrl(const QUrl &url)
{
    if (isWebUrl(url))
        return true;
    return url.isValid() && (url.scheme() == u"mailto" || url.scheme() == u"tel") && !url.path().isEmpty();
}

bool DesktopUrlLauncher::canOpen(const QUrl &url) const
{
    return isLaunchableUrl(url);
}

bool DesktopUrlLauncher::open(const QUrl &url)
{
    return canOpen(url) && QDesktopServices::openUrl(url);
}

} // namespace vormeld
