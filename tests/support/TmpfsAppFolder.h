#pragma once
#include "tests/support/TempAppFolder.h"

#include <QString>

namespace gvtest {

// An application folder on a small tmpfs of its own, so that a full disk or a read-only folder is
// real even for root. Mounting needs root (CAP_SYS_ADMIN): Mounted() says whether it worked and
// Error() why not. GVTALLIS_HOME points at it while the object lives; it is unmounted after.
class TmpfsAppFolder : public TempAppFolder {
public:
    explicit TmpfsAppFolder(qint64 SizeBytes);
    ~TmpfsAppFolder();

    bool Mounted() const { return FMounted; }
    QString Error() const { return FError; }
    // Remounts read-only or writable again; false when that did not work.
    bool SetReadOnly(bool ReadOnly);
    qint64 FreeBytes() const;
    // Fills the file system with the file FillerName until at most Leave bytes are free.
    bool Fill(qint64 Leave);
    // Removes the filler again.
    void Unfill();

    static constexpr const char* FillerName = ".filler";

private:
    bool FMounted = false;
    QString FError;
    qint64 FSize;
};

} // namespace gvtest
