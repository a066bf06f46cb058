#pragma once
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"

#include <QByteArray>

#include <optional>
#include <span>

// A page's file shipped as a Qt resource, served at Path.
struct TPageFile {
    const char* Path;
    const char* Resource;
    const char* Type;
};

// The file of Files that Request asks for, with Policy as its Content-Security-Policy; none when
// Request names none of them or is neither GET nor HEAD.
std::optional<THttpResponse> ServePageFile(
    std::span<const TPageFile> Files, const THttpRequest& Request, const QByteArray& Policy);

// The token of an "Authorization: Bearer" header; empty without one.
QByteArray BearerToken(const QByteArray& Authorization);
