/*
 * Converts between raw mail bytes and the fields of a message, with GMime doing the MIME work and
 * libxml2 parsing HTML. On the way in, parseMail picks one part as the text, sends it through
 * htmlToText if it is HTML, and lists the files beside it. On the way out, buildMail assembles the
 * headers, the text and the attachments into CRLF wire form. The address functions check typed
 * recipients and give nothing unless the whole text is valid. GMime must be initialised before its
 * first use, so the functions here that start GMime work call initialiseGMime first. GMime objects
 * are reference counted and its returned strings often belong to the caller, so the order of the
 * unref and free calls matters.
 */
#include "localbackend/mail_message.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <mutex>

namespace vormeld::localbackend {

namespace {

// Callers may arrive on several threads; call_once lets one run g_mime_init while the others wait
// until it is done.
void initialiseGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Takes a g_malloc'd UTF-8 text.
QString adopt(char *text)
{
    // A null text gives a null QString, and g_free accepts null. The text is freed here, so the
    // caller must not use the pointer again.
    const QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

QString addressText(InternetAddressList *list)
{
    // FALSE keeps names as readable text instead of encoded header words. A missing header and an
    // empty list both give an empty string.
    return list && internet_address_list_length(list) > 0 ? adopt(internet_address_list_to_string(list, nullptr, FALSE))
                                                          : QString();
}

// A part carrying a file name, or marked as an attachment, is a file the
// reader lists, whatever its type: never the body.
bool isFile(GMimeObject *part)
{
    // Multiparts and embedded messages are not GMimePart objects, so they do not count as files
    // here, and the casts below need this check first.
    if (!GMIME_IS_PART(part))
        return false;
    const char *filename = g_mime_part_get_filename(GMIME_PART(part));
    return g_mime_part_is_attachment(GMIME_PART(part)) || (filename && *filename);
}

// The decoded size of a part's content.
qint64 contentSize(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return 0;
    // The null stream discards what it is given but still counts it, so a large attachment is
    // decoded without being held in memory a second time. A failed write returns -1, which the
    // clamp below turns into 0.
    GMimeStream *sink = g_mime_stream_null_new();
    const gint64 n = g_mime_data_wrapper_write_to_stream(content, sink);
    g_object_unref(sink);
    return std::max<gint64>(0, n);
}

// Callback for g_mime_message_foreach; data must point to a QStringList. A file of 1536 bytes is
// listed as its name followed by (1.5 kB), as the traditional format divides by 1024.
void collectFile(GMimeObject *, GMimeObject *part, gpointer data)
{
    if (!isFile(part))
        return;
    const char *filename = g_mime_part_get_filename(GMIME_PART(part));
    const QString name = filename && *filename ? QString::fromUtf8(filename) : QStringLiteral("unnamed");
    // Both values go into one arg() call, so a file name that itself contains %2 is not filled in
    // a second time.
    static_cast<QStringList *>(data)->append(QStringLiteral("%1 (%2)").arg(
        name, QLocale::c().formattedDataSize(contentSize(GMIME_PART(part)), 1, QLocale::DataSizeTraditionalFormat)));
}

bool isText(GMimeObject *part, const char *subtype)
{
    // The text part check comes first because parseMail casts what passes here to GMimeTextPart.
    return GMIME_IS_TEXT_PART(part) && g_mime_content_type_is_type(g_mime_object_get_content_type(part), "text", subtype);
}

// The part a mail reader shows as the message's text: of alternatives the
// plain one (the sender's own text; else the richest), of related parts the
// first, of a mixed list the first that has a text; text/plain or text/html
// outside a file. Null when there is none.
GMimeObject *shownPart(GMimeObject *object)
{
    // Works depth first. A mixed list holding an alternative of plain and HTML followed by a PDF
    // gives the plain part. The result is borrowed from the message and must not be unreferenced
    // or used after the message is released.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        GMimeContentType *type = g_mime_object_get_content_type(object);
        if (g_mime_content_type_is_type(type, "multipart", "alternative")) {
            GMimeObject *richest = nullptr;
            for (int i = 0; i < count; ++i) {
                GMimeObject *shown = shownPart(g_mime_multipart_get_part(multipart, i));
                if (shown && isText(shown, "plain"))
                    return shown;
                // Alternatives are ordered from simplest to richest, so overwriting this on each
                // pass leaves the last one that can be shown.
                if (shown)
                    richest = shown;
            }
            return richest;
        }
        // For related parts only the first is tried, since the rest are resources such as images;
        // std::min also copes with an empty multipart.
        const int last = g_mime_content_type_is_type(type, "multipart", "related") ? std::min(count, 1) : count;
        for (int i = 0; i < last; ++i) {
            if (GMimeObject *shown = shownPart(g_mime_multipart_get_part(multipart, i)))
                return shown;
        }
        return nullptr;
    }
    if (isFile(object))
        return nullptr;
    return isText(object, "plain") || isText(object, "html") ? object : nullptr;
}

// Stricter than the mail standards: quoted local parts are refused, the domain needs at least one
// dot, so localhost fails, and a label may not begin or end with a hyphen. The domain is ASCII
// only, so an international one must come in its xn-- form.
bool isAddrSpec(const QString &address)
{
    static const QRegularExpression addrSpec(QStringLiteral(
        R"(^[^\s@<>()\[\]\\,;:"]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    return address.size() <= 254 && addrSpec.match(address).hasMatch();
}

} // namespace

std::optional<ParsedMail> parseMail(const QByteArray &raw)
{
    initialiseGMime();
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    // This gives up only the function's own references; the message keeps alive whatever it still
    // needs of the stream.
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return std::nullopt;

    ParsedMail mail;
    mail.from = addressText(g_mime_message_get_from(message));
    mail.to = addressText(g_mime_message_get_to(message));
    mail.replyTo = addressText(g_mime_message_get_reply_to(message));
    // A missing subject is a null pointer, which fromUtf8 turns into a null string; the References
    // header below relies on the same.
    mail.subject = QString::fromUtf8(g_mime_message_get_subject(message));
    // The time is converted to UTC, so 10:00 at +0200 becomes 08:00:00.000Z. Seconds are the
    // finest unit read, hence the milliseconds are zero. Without a date the field stays empty.
    if (GDateTime *date = g_mime_message_get_date(message)) {
        mail.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
    }
    // GMime returns the id without its angle brackets; they are put back so that the value has the
    // form the reply headers use.
    if (const char *id = g_mime_message_get_message_id(message))
        mail.messageId = QStringLiteral("<%1>").arg(QString::fromUtf8(id));
    // A long References header is folded over several lines; simplified() joins it into one line
    // with single spaces between the ids.
    mail.references = QString::fromUtf8(g_mime_object_get_header(GMIME_OBJECT(message), "References")).simplified();

    if (GMimeObject *shown = shownPart(g_mime_message_get_mime_part(message))) {
        // The cast holds because shownPart returns only parts that isText accepted. GMime has
        // already undone the transfer encoding and converted the charset to UTF-8.
        const QString text = adopt(g_mime_text_part_get_text(GMIME_TEXT_PART(shown)));
        mail.body = isText(shown, "plain") ? text : htmlToText(text);
    }
    mail.body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList files;
    g_mime_message_foreach(message, collectFile, &files);
    if (!files.isEmpty())
        mail.attachments = (files.size() == 1 ? QStringLiteral("Attachment: ") : QStringLiteral("Attachments: "))
            + files.join(QStringLiteral(", "));
    // Releases the whole tree, including the shown part; the fields above hold copies by now.
    g_object_unref(message);
    return mail;
}

QString snippetOf(const QString &body)
{
    // A body of 161 characters is cut to 157 plus three dots, so the result is never longer than
    // 160.
    const QString line = body.simplified();
    return line.size() <= 160 ? line : line.left(157) + QStringLiteral("...");
}

QString ParsedMail::bodyWithAttachments() const
{
    // Without attachments the body is returned untouched. Otherwise it is trimmed and the list
    // follows after one blank line, or stands alone when the body is blank.
    if (attachments.isEmpty())
        return body;
    return body.trimmed().isEmpty() ? attachments : body.trimmed() + QStringLiteral("\n\n") + attachments;
}

namespace {

// Writes the text of a parsed HTML tree: runs of white space become one
// space, blocks and line breaks become line ends, links keep their address.
class TextWriter
{
public:
    // Call after walk(), as it tidies the collected text. Non-breaking spaces become plain ones
    // only here, so that text() does not collapse them. Lines are trimmed first, then three or
    // more line ends in a row shrink to two, which leaves at most one blank line.
    QString take()
    {
        out.replace(QChar(0xA0), QLatin1Char(' '));
        static const QRegularExpression blankLines(QStringLiteral(R"(\n(?:[ \t]*\n){2,})"));
        QStringList lines = out.split('\n');
        for (QString &line : lines)
            line = line.trimmed();
        return lines.join('\n').replace(blankLines, QStringLiteral("\n\n")).trimmed();
    }

    // Calls enter() on the way down and leave() once for every node entered, even when its
    // children are skipped. The pre counter and the link stack depend on that pairing.
    void walk(xmlNode *root)
    {
        // Iterative, so that deeply nested markup costs no stack.
        xmlNode *node = root;
        while (node) {
            if (enter(node) && node->children) {
                node = node->children;
                continue;
            }
            while (node) {
                leave(node);
                if (node == root)
                    return;
                if (node->next) {
                    node = node->next;
                    break;
                }
                // The last sibling is done, so the parent is finished too and the inner loop
                // leaves it next.
                node = node->parent;
            }
        }
    }

private:
    static bool is(const xmlNode *node, const char *name)
    {
        return xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
    }
    static bool isBlock(const xmlNode *node)
    {
        for (const char *name : {"p",  "div",   "li",      "tr",     "table",  "ul",     "ol",     "dl",
                                 "dt", "dd",    "h1",      "h2",     "h3",     "h4",     "h5",     "h6",
                                 "hr", "pre",   "section", "article", "header", "footer", "blockquote",
                                 "address", "form", "fieldset", "nav", "aside", "main", "figure", "figcaption"}) {
            if (is(node, name))
                return true;
        }
        return false;
    }

    // Ends a line only if one has been started, so nested blocks that open or close together give
    // a single line end. Dropping the pending space avoids a blank at the end of the line.
    void lineEnd()
    {
        pendingSpace = false;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
    }

    // White space is only noted and gets written before the next visible character. As the note
    // outlives the node, a space at the end of one element and another at the start of the next
    // give one space. Inside pre, line ends are kept but runs of spaces still collapse.
    void text(const xmlChar *content)
    {
        const QString piece = QString::fromUtf8(reinterpret_cast<const char *>(content));
        for (const QChar c : piece) {
            if (preformatted > 0 && c == '\n') {
                out += '\n';
                pendingSpace = false;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                pendingSpace = true;
            } else {
                if (pendingSpace && !out.isEmpty() && !out.endsWith('\n'))
                    out += ' ';
                pendingSpace = false;
                out += c;
            }
        }
    }

    // Whether to go into the node's children.
    bool enter(xmlNode *node)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            text(node->content);
            return false;
        }
        // Comments, processing instructions and the doctype are passed over; of the non-elements
        // only a document node is entered, which lets walk() start at the document itself.
        if (node->type != XML_ELEMENT_NODE)
            return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
        for (const char *hidden : {"head", "style", "script", "title", "template", "noscript"}) {
            if (is(node, hidden))
                return false;
        }
        if (is(node, "br")) {
            // Written without the check in lineEnd(), so two br in a row do leave a blank line.
            out += '\n';
            pendingSpace = false;
            return false;
        }
        // Keeps neighbouring cells apart: cells a and b of one row come out as "a b".
        if (is(node, "td") || is(node, "th"))
            pendingSpace = true;
        if (isBlock(node))
            lineEnd();
        if (is(node, "pre"))
            ++preformatted;
        if (is(node, "a")) {
            xmlChar *href = xmlGetProp(node, reinterpret_cast<const xmlChar *>("href"));
            // Remembers where the link's text begins in out, so that leave() can compare that text
            // with the address. An anchor without href gets an empty address and adds nothing
            // later.
            links.push_back({node, out.size(), href ? QString::fromUtf8(reinterpret_cast<const char *>(href)).trimmed()
                                                    : QString()});
            xmlFree(href);
        }
        return true;
    }

    void leave(xmlNode *node)
    {
        if (node->type != XML_ELEMENT_NODE)
            return;
        if (is(node, "a") && !links.empty() && links.back().node == node) {
            const Link link = links.back();
            links.pop_back();
            static const QRegularExpression schemeAndSlash(QStringLiteral("^https?://|/$"),
                                                           QRegularExpression::CaseInsensitiveOption);
            const QString shown = out.mid(link.start).simplified();
            QString address = link.href;
            if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
                address = address.mid(7);
            // True when the address would tell the reader nothing new: the link has no text or no
            // address, points within the page, runs a script, or already shows its address, give
            // or take the http(s) scheme and a closing slash. Otherwise the address follows the
            // text in brackets.
            const bool says = shown.isEmpty() || address.isEmpty() || address.startsWith('#')
                || address.startsWith(QStringLiteral("javascript:"), Qt::CaseInsensitive)
                || shown.compare(address, Qt::CaseInsensitive) == 0
                || shown.compare(QString(address).remove(schemeAndSlash), Qt::CaseInsensitive) == 0;
            if (!says) {
                out += QStringLiteral(" (%1)").arg(address);
                pendingSpace = false;
            }
        }
        if (is(node, "pre"))
            --preformatted;
        if (isBlock(node))
            lineEnd();
    }

    struct Link
    {
        const xmlNode *node;
        qsizetype start;
        QString href;
    };
    QString out;
    // White space was seen but not yet written.
    bool pendingSpace = false;
    // A depth rather than a flag, so that closing an inner pre does not end the outer one.
    int preformatted = 0;
    std::vector<Link> links;
};

} // namespace

QString htmlToText(const QString &html)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // A newsletter's text fits many times over; a larger body is cut rather
    // than let one message hold up the reader.
    constexpr qsizetype htmlLimit = 2 * 1024 * 1024;
    // The limit counts UTF-16 units, each at most three bytes in UTF-8, so the size stays near 6
    // MiB at worst and fits the int passed below.
    const QByteArray utf8 = (html.size() > htmlLimit ? html.left(htmlLimit) : html).toUtf8();
    if (utf8.trimmed().isEmpty())
        return {};
    // The bytes are UTF-8 whatever charset the markup declares, so HTML_PARSE_IGNORE_ENC stops the
    // parser from decoding them by that declaration. HTML_PARSE_RECOVER accepts broken markup and
    // HTML_PARSE_NONET forbids network access.
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                        | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT);
    if (!doc)
        return {};
    TextWriter writer;
    // The cast works because libxml2 documents and nodes share their leading fields, among them
    // type, children, parent and next, and walk() reads no others of the document.
    writer.walk(reinterpret_cast<xmlNode *>(doc));
    xmlFreeDoc(doc);
    return writer.take();
}

QByteArray buildMail(const OutgoingMail &mail)
{
    initialiseGMime();
    GMimeMessage *message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, mail.fromName.toUtf8().constData(),
                               mail.fromAddress.toUtf8().constData());
    for (const QString &to : mail.to) {
        // The one name belongs to a single recipient; with several, it would label all of them, so
        // they go without.
        const QString name = mail.to.size() == 1 ? mail.toName : QString();
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, name.toUtf8().constData(), to.toUtf8().constData());
    }
    if (!mail.replyTo.isEmpty())
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, mail.replyTo.toUtf8().constData());
    g_mime_message_set_subject(message, mail.subject.toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_utc();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    // The part after the last @ becomes the right-hand side of the message id.
    const QString domain = mail.fromAddress.section('@', -1);
    char *id = g_mime_utils_generate_message_id(domain.toUtf8().constData());
    g_mime_message_set_message_id(message, id);
    g_free(id);
    // Set as given, so inReplyTo and references must already carry their angle brackets, as
    // messageId from parseMail does.
    if (!mail.inReplyTo.isEmpty())
        g_mime_object_set_header(GMIME_OBJECT(message), "In-Reply-To", mail.inReplyTo.toUtf8().constData(), nullptr);
    if (!mail.references.isEmpty())
        g_mime_object_set_header(GMIME_OBJECT(message), "References", mail.references.toUtf8().constData(), nullptr);

    GMimeTextPart *text = g_mime_text_part_new_with_subtype("plain");
    QString body = mail.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    g_mime_text_part_set_text(text, body.toUtf8().constData());
    // Must follow set_text, since the choice depends on the content. The 7-bit constraint makes
    // text outside ASCII quoted-printable or base64.
    g_mime_part_set_content_encoding(GMIME_PART(text),
                                     g_mime_part_get_best_content_encoding(GMIME_PART(text), GMIME_ENCODING_CONSTRAINT_7BIT));
    if (mail.attachments.isEmpty()) {
        g_mime_message_set_mime_part(message, GMIME_OBJECT(text));
    } else {
        GMimeMultipart *mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, GMIME_OBJECT(text));
        for (const OutgoingMail::Attachment &a : mail.attachments) {
            // Without a type before a slash the part becomes application/octet-stream; "image/"
            // keeps image and gets octet-stream as its subtype.
            const qsizetype slash = a.contentType.indexOf('/');
            const QByteArray type = slash > 0 ? a.contentType.left(slash) : QByteArray();
            const QByteArray subtype = slash > 0 ? a.contentType.mid(slash + 1) : QByteArray();
            GMimePart *part = g_mime_part_new_with_type(type.isEmpty() ? "application" : type.constData(),
                                                        subtype.isEmpty() ? "octet-stream" : subtype.constData());
            GMimeStream *stream = g_mime_stream_mem_new_with_buffer(a.data.constData(), size_t(a.data.size()));
            // The default encoding says that these bytes are raw; the base64 set on the part below
            // is applied when the message is written.
            GMimeDataWrapper *content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
            g_object_unref(stream);
            g_mime_part_set_content(part, content);
            g_object_unref(content);
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_part_set_filename(part, a.fileName.toUtf8().constData());
            g_mime_multipart_add(mixed, GMIME_OBJECT(part));
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    // The message or the multipart holds its own reference to the text, so this one is dropped in
    // both branches.
    g_object_unref(text);

    GMimeFormatOptions *options = g_mime_format_options_new();
    // The body was reduced to bare line feeds above; here the whole message gets the CRLF line
    // ends that mail needs.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char *wire = g_mime_object_to_string(GMIME_OBJECT(message), options);
    const QByteArray result(wire);
    g_free(wire);
    g_mime_format_options_free(options);
    g_object_unref(message);
    return result;
}

// All or nothing: an empty list, a group or one address that fails isAddrSpec gives std::nullopt.
// Display names are accepted but left out of the result.
std::optional<QStringList> mailboxAddresses(const QString &text)
{
    initialiseGMime();
    InternetAddressList *list = internet_address_list_parse(nullptr, text.toUtf8().constData());
    if (!list)
        return std::nullopt;
    QStringList result;
    bool ok = internet_address_list_length(list) > 0;
    for (int i = 0; ok && i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        // A group is not a mailbox, so this is checked before the cast. The empty entry it adds
        // never gets out, because ok is then false.
        ok = INTERNET_ADDRESS_IS_MAILBOX(address);
        const QString addr = ok ? QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))
                                : QString();
        ok = ok && isAddrSpec(addr);
        result << addr;
    }
    g_object_unref(list);
    return ok ? std::optional(result) : std::nullopt;
}

// Gives an empty string for two or more addresses as well as for invalid text; callers that must
// tell these apart need mailboxAddresses.
QString mailboxAddress(const QString &text)
{
    const auto all = mailboxAddresses(text);
    return all && all->size() == 1 ? all->first() : QString();
}

} // namespace vormeld::localbackend
