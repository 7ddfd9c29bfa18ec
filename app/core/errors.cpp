/*
 * Rethrows the stored exception to recover its type and picks the text by it; e must not be null.
 */
#include "core/errors.h"

QString errorText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AppException& ex) {
        return ex.text();
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
