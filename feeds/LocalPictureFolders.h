#pragma once
#include <QString>

// The folders whose pictures the image cache may copy from file: addresses: those beside the local
// files that data sources read. Pictures from anywhere else (a file: address in a web answer) are
// never read. Thread-safe.

// Grants the folder while it lives; grants of the same folder add up.
class TLocalPictureGrant {
public:
    explicit TLocalPictureGrant(const QString& Folder);
    ~TLocalPictureGrant();
    TLocalPictureGrant(const TLocalPictureGrant&) = delete;
    TLocalPictureGrant& operator=(const TLocalPictureGrant&) = delete;

private:
    QString FFolder;
};

// True when the file Path (links resolved) lies inside a granted folder.
bool IsGrantedLocalPicture(const QString& Path);
