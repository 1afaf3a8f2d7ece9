#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace vormeld {

// Link builders. The stored value (an address, a number) always becomes the
// link's path, so a "?" or "&" in it cannot add parameters to the link.

// "mailto:" + address, with "subject" and "body" (each only when not empty) as
// query items, percent-encoded as a URI component: every byte of the UTF-8 text
// except the ASCII letters and digits and - _ . ! ~ * ' ( ) is encoded.
QUrl mailtoUrl(const QString &address, const QString &subject = {}, const QString &body = {});
// "tel:" + number.
QUrl telUrl(const QString &number);

// An absolute http or https address with a host.
bool isWebUrl(const QUrl &url);
// A web address typed by a user: used as it is when it already starts with
// "http://" or "https://" (in any case), otherwise "https://" is put in front.
// Surrounding blanks are dropped. Anything that is still not a web address gives
// an invalid QUrl.
QUrl webUrlFromUserText(const QString &text);

// What the launcher hands to the desktop: web addresses, and mail and phone links
// with an address. Everything else (file:, custom schemes, script links) is refused,
// since addresses reach the launcher from stored and server data.
bool isLaunchableUrl(const QUrl &url);

// Opens links in the desktop's external application: the default browser, mail
// program or dialler.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // Whether open() would hand the address on. The desktop cannot tell whether a
    // program is registered for a scheme, so this judges the address only.
    virtual bool canOpen(const QUrl &url) const = 0;
    // False when the address is refused or the desktop could not open it.
    virtual bool open(const QUrl &url) = 0;
};

// Over QDesktopServices::openUrl.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;
};

// Records every address it is asked to open and answers like the desktop
// launcher, or, after setOpensLinks(false), like a desktop without a handler.
class RecordingUrlLauncher final : public UrlLauncher
{
public:
    bool canOpen(const QUrl &url) const override { return m_opensLinks && isLaunchableUrl(url); }
    bool open(const QUrl &url) override
    {
        m_opened.append(url);
        return canOpen(url);
    }

    void setOpensLinks(bool opensLinks) { m_opensLinks = opensLinks; }
    // Every address open() was called with, refused ones included, oldest first.
    const QList<QUrl> &opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
    bool m_opensLinks = true;
};

} // namespace vormeld
