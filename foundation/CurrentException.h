#pragma once
#include <QString>

#include <exception>

// What an exception says: the text of a std::exception, "unknown exception" for anything else,
// "no exception" for an empty pointer.
QString ExceptionText(const std::exception_ptr& Exception);

// For a catch block that goes on after a failure: writes "Exception in <Where>: <text>" about
// the exception being handled to the log. Never throws.
void LogCurrentException(const QString& Where);
