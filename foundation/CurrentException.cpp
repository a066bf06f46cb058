/*
 * Turns an exception into text by rethrowing it and catching it by type, so that a catch block can
 * log the failure and then carry on.
 */
#include "foundation/CurrentException.h"

#include "foundation/TmkLogFile.h"

QString ExceptionText(const std::exception_ptr& Exception)
{
    if (!Exception)
        return QStringLiteral("no exception");
    try {
        std::rethrow_exception(Exception);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void LogCurrentException(const QString& Where)
{
    Log(QStringLiteral("Exception in %1: %2").arg(Where, ExceptionText(std::current_exception())));
}
