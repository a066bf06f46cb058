#pragma once
#include "networks/TNetworkSource.h"

#include <QTimer>

#include <memory>

class QFileSystemWatcher;
class TLocalPictureGrant;

// Local File: the posts of a CSV, JSON Feed, RSS or Atom file on disk or a shared folder (a relative
// path lies under the application folder). The file is read on a worker thread when the source is
// loaded or configured, whenever it changes (a file watcher, which also sees a file replaced by
// saving) and, as a fallback for network shares that report no change, on the refresh timer. The
// source holds exactly the file's posts: a post taken out of the file leaves the rundown (unless it
// is on air). Its pictures beside the file may be copied by the image cache.
class TLocalFileSource : public TNetworkSource {
public:
    TLocalFileSource();
    ~TLocalFileSource() override;

    // Reads the file now, or once the reading under way has ended.
    void RefreshData() override;
    void LoadFromXML(IXML* Xml) override;
    bool Configure() override;

    // The file's absolute path.
    QString FilePath() const;
    // How long the source waits after a change before it reads, so a file being written is read
    // once it is whole.
    static constexpr int SettleMs = 250;

protected:
    TAnswerReader NewAnswerReader() override;
    void OnFindings(const TNetworkFindings& Findings) override;
    void MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole) override;

private:
    void Watch();

    std::unique_ptr<QFileSystemWatcher> FWatcher;
    std::unique_ptr<TLocalPictureGrant> FPictures;
    QTimer FSettle;
    bool FReadAgain = false;
    // True when the last reading found no problem with the file as a whole.
    bool FReadClean = false;
};
