#pragma once

#include "FileCommit.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace Varnesk {

// One document of the GPS export, written so that a power cut never leaves it empty or cut
// under its name: into a hidden file beside the name, which takes the name only once it is
// whole and on the disk (FileCommit). Its name is the first free one when it is made, and
// stays taken, for the other documents of the process, until it is in place or dropped.
// Any thread; one thread per document.
class ExportDocument
{
public:
    // dir/base_suffix.kml, else dir/base_suffix(1).kml and so on; dir/base.gpx, else
    // dir/base(1).gpx and so on.
    static std::unique_ptr<ExportDocument> Kml(const QString& dir, const QString& baseName, const QString& suffix);
    static std::unique_ptr<ExportDocument> Gpx(const QString& dir, const QString& baseName);
    // The same names, free of files (and folders) only.
    static QString FreeKmlPath(const QString& dir, const QString& baseName, const QString& suffix);
    static QString FreeGpxPath(const QString& dir, const QString& baseName);

    // A document not put in place is dropped, and its name is free again.
    ~ExportDocument();
    ExportDocument(const ExportDocument&) = delete;
    ExportDocument& operator=(const ExportDocument&) = delete;

    QString Path() const { return _path; }
    QFile& File() { return _file; }

    // The hidden file, open for writing. False, with the reason in *error, when it cannot be made.
    bool Open(QString* error);
    // Into its name, which nothing may hold by now. False, with the reason in *error, when it
    // cannot be (or `mayRename` says no right before the rename): the hidden file is gone then.
    bool Commit(QString* error, const std::function<bool()>& mayRename = {});

private:
    // Made with the name lock held.
    explicit ExportDocument(const QString& path);

    QString _path;
    FileCommit _commit;
    QFile _file;
};

} // namespace Varnesk
