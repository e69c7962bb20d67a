// The update package's entry checks as the installer runs them before it unpacks anything:
// the input is a zip archive held in memory, and every entry of it goes through the
// installer's check. An entry that passes names a place inside the installation folder:
// relative, without empty, "." or ".." parts, so that unpacking it below a private folder
// stays there.

#include "FuzzSupport.h"

#include "private/UpdatePackageInstaller.h"

#include <QDir>
#include <QStringList>

#include <zip.h>

using Varnesk::UpdatePackageInstaller;

namespace VarneskFuzz {

namespace {

void CheckPlace(const QString& relativeName, bool isFolder)
{
    const QString root = WorkFolder() + "/install";
    Check(!relativeName.startsWith('/'), "a passed entry is an absolute path");
    Check(isFolder || !relativeName.isEmpty(), "a passed file entry has no name");
    if (relativeName.isEmpty())
        return;
    for (const QString& part : relativeName.split('/'))
        Check(!part.isEmpty() && part != "." && part != "..", "a passed entry has an empty, '.' or '..' part");
    const QString target = QDir::cleanPath(root + "/" + relativeName);
    Check(target.startsWith(root + "/"), "a passed entry lands outside the installation folder");
}

} // namespace

int PackageInput(const uint8_t* data, size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(size ? data : nullptr, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return 0;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&error);
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // A package with more entries is refused long before; the checks of a few thousand say enough.
    for (zip_int64_t i = 0; i < qMin<zip_int64_t>(count, 4096); ++i) {
        QString relativeName;
        bool isFolder = false;
        if (UpdatePackageInstaller::CheckArchiveEntry(archive, quint64(i), &relativeName, &isFolder).isEmpty())
            CheckPlace(relativeName, isFolder);
    }
    zip_discard(archive);
    zip_error_fini(&error);
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::PackageInput)
