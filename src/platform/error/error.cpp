/*
 * Gives any caught exception a displayable text.
 */
#include "platform/error/error.h"

namespace vormeld {

const char *Error::what() const noexcept
{
    try {
        // Kept in the member because the returned pointer must stay valid after the call; the next
        // what() overwrites it.
        m_what = text().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "error";
    }
}

QString errorText(const std::exception &error)
{
    if (auto *own = dynamic_cast<const Error *>(&error))
        return own->text();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so it yields empty text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace vormeld
