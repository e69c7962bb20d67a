#pragma once

#include <QString>

namespace Varnesk {

struct ExportFailure;

// The sentence that tells the user why an export failed, for the pop-ups and the progress
// dialogs of the story and highlight exports: the disk that is full, the file that could not
// be read, the folder that could not be written. Empty when the cause is not known.
namespace ExportFailureText {

QString Cause(const ExportFailure& failure);

} // namespace ExportFailureText
} // namespace Varnesk
