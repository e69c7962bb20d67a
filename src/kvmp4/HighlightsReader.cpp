/*
 * Turns a path into highlight records on a card-read pool thread and reports them by the Read
 * signal, where an empty path cancels instead.
 */
#include "HighlightsReader.h"

#include "CardReadPool.h"
#include "VideoFilesManager.h"

namespace Varnesk {

HighlightsReader::HighlightsReader(QObject* parent)
    : QObject(parent)
    , _worker(
          this,
          [](const QString& path) {
              // The flag travels with the records, so the listener can tell a failed read from a
              // video without highlights.
              Answer answer;
              answer.read = VideoFilesManager::Instance()->GetHighlights(path, answer.tags);
              return answer;
          },
          [this](quint64, const QString& path, const Answer& answer) { emit Read(path, answer.tags, answer.read); },
          CardReadPool())
{
}

HighlightsReader::~HighlightsReader() = default;

void HighlightsReader::Request(const QString& path)
{
    // No file: nothing to read, and no earlier answer is of use.
    if (path.isEmpty()) {
        Cancel();
        return;
    }
    _worker.Request(path);
}

void HighlightsReader::Cancel()
{
    _worker.Cancel();
}

} // namespace Varnesk
