#pragma once

#include <QDir>
#include <QString>

#include <vector>

namespace Varnesk {

// Copies one file into a folder for an import. The bytes go into a hidden temporary file
// beside the target, and only a complete copy is renamed to its final name, so a copy that
// is cancelled, fails or is cut short by the end of the process never appears under a
// media file name. The source is opened read-only and never changed.
// Used by one thread at a time.
class ImportFileCopy
{
public:
    enum ChunkResult { ChunkCopied, EndOfFile, ReadFailed, WriteFailed };

    explicit ImportFileCopy(const QString& sourcePath);
    ~ImportFileCopy(); // removes the temporary file unless the copy was committed
    ImportFileCopy(const ImportFileCopy&) = delete;
    ImportFileCopy& operator=(const ImportFileCopy&) = delete;

    bool OpenSource();
    // Opens a new temporary file in dir for the first free target name.
    bool CreateTarget(const QDir& dir);
    // Copies up to chunkBytes bytes, in the kernel where it can, else through buffer (made
    // chunkBytes long when it is first needed); *copied is what was written.
    ChunkResult CopyChunk(std::vector<char>& buffer, qint64 chunkBytes, qint64* copied);
    // Closes the copy and gives it its final name (the next free one when the chosen name
    // was taken meanwhile); the final path is returned, an empty text on failure.
    QString Commit();
    // Closes both files and removes the temporary copy.
    void Discard();

    QString TargetPath() const { return _targetPath; }
    QString ErrorString() const { return _error; }

    // "<base>.<suffix>", then "<base> (1).<suffix>", "<base> (2).<suffix>" and so on: the
    // base is the name up to its first dot, the suffix the part after its last dot.
    static QString CandidateName(const QString& sourcePath, int number);
    // The hidden name under which a copy is written until it is complete.
    static QString TemporaryName(const QString& targetName);

private:
    QString FreeTargetPath(const QDir& dir, int* number) const;
    void CloseSource();
    // Starts the writing to the disk of the bytes just appended to the copy.
    void StartWriteback(qint64 bytes);

    QString _sourcePath;
    QString _targetPath;
    QString _temporaryPath;
    QString _error;
    int _sourceFd = -1;
    int _targetFd = -1;
    int _nameNumber = 0;
    qint64 _written = 0; // bytes in the copy so far
    bool _startWriteback = true; // until the file system refuses it
    bool _kernelCopy = true; // copy_file_range until it is refused or reaches the end
    bool _committed = false;
};

} // namespace Varnesk
