/*
 * Turns a recorded export failure into one translated sentence, chosen by the failure's kind and
 * filled with its path in the platform's separators. A failed write names the folder instead of
 * the file and tells a full disk from other reasons. The result is empty without a path or a known
 * kind, so a caller has to test it before showing it.
 */
#include "ExportFailureText.h"

#include "ExportControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Varnesk {
namespace ExportFailureText {

namespace {

// Has to equal the context name in the translation files; otherwise the English text is shown.
const char* const KContext = "Varnesk::ExportFailureText";

// The folder a failed write went into: where the user can make room.
QString FolderOf(const QString& path)
{
    // Works on the path's text, so the file need not exist.
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace

QString Cause(const ExportFailure& failure)
{
    if (failure.path.isEmpty())
        return QString();
    switch (failure.kind) {
    case ExportFailure::Kind::ReadFailed:
        // The third argument is part of the lookup key: changing it loses the translation.
        return QCoreApplication::translate(KContext, "The file \"%1\" could not be read.",
                                           "5A0E7C3B-16D4-4F92-B8A1-3E6D9C2F7084")
            .arg(QDir::toNativeSeparators(failure.path));
    case ExportFailure::Kind::WriteFailed:
        if (failure.IsDiskFull()) {
            return QCoreApplication::translate(KContext, "The disk is full at %1.",
                                               "E3B71D26-8C04-4A5F-9D2E-71F0A6C84B93")
                .arg(FolderOf(failure.path));
        }
        return QCoreApplication::translate(KContext, "Nothing could be written into %1.",
                                           "9D4C2A81-E67B-4035-A1F8-2B5E90D3C746")
            .arg(FolderOf(failure.path));
    case ExportFailure::Kind::SensorDataUnreadable:
        return QCoreApplication::translate(KContext,
                                           "The sensor data of \"%1\" could not be read: the video holds none, or "
                                           "it is damaged.",
                                           "B7D2E9A4-5C13-4E86-9F0B-3A6C1D8E27F5")
            .arg(QDir::toNativeSeparators(failure.path));
    case ExportFailure::Kind::SourceEndsEarly:
        return QCoreApplication::translate(KContext,
                                           "The video \"%1\" ends before the end of its clip: the file is shorter "
                                           "than it was when the clip was made. Shorten the clip or remove it.",
                                           "4F91C6B0-2A7D-4D35-8E1C-B05A73F9D642")
            .arg(QDir::toNativeSeparators(failure.path));
    case ExportFailure::Kind::ClipsDiffer:
        // Both texts go in through one arg() call; with chained calls a "%2" inside the path would
        // be taken for the second place.
        return QCoreApplication::translate(KContext,
                                           "The clip \"%1\" cannot be joined to the others: it is not encoded as "
                                           "the first clip is (%2).",
                                           "C2E85A17-9B3F-4D60-A7E4-58F1B0D93C26")
            .arg(QDir::toNativeSeparators(failure.path), failure.difference);
    // Without a default label, a compiler can warn when a new kind has no sentence here.
    case ExportFailure::Kind::Unknown: break;
    }
    return QString();
}

} // namespace ExportFailureText
} // namespace Varnesk
