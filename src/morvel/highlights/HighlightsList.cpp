/*
 * Shows a row of highlight thumbnails and turns the user's selection into calls on the story, the
 * video files and the exporter. InitControl builds the list view once and gives it a new model at
 * each call; HighlightsLoadedToLibrary goes through it too. The actions read the selected items
 * from the view's selection model, and reach the story and the exporter through the services of
 * the stored window. InitControl therefore has to run before an action can do anything.
 */
#include "HighlightsList.h"

#include "HighlightExporter.h"
#include "HighlightListView.h"
#include "HighlightsModel.h"
#include "HlTranscodeAnalysisData.h"
#include "Logger.h"
#include "StoryManager.h"
#include "VideoFilesManager.h"
#include "WindowServices.h"

#include <QGridLayout>
#include <QMap>

namespace Varnesk {

HighlightsList::HighlightsList(QWidget* parent)
    : QWidget(parent)
    , listView(nullptr)
    , mainWindow(nullptr)
{
}

HighlightListView* HighlightsList::GetListView() const
{
    return listView;
}

// The view, its layout and its connections are made on the first call only. Later calls exchange
// the model, so a pointer from GetListView stays valid.
void HighlightsList::InitControl(MainWindow* window, const QList<LibraryHighlight>* highlights)
{
    if (window)
        mainWindow = window;

    if (!listView) {
        listView = new HighlightListView(this);
        listView->setWrapping(false);
        listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        listView->setStyleSheet("border: 0px;");
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(listView);
        connect(listView, &HighlightListView::SelectionChanged, this, &HighlightsList::ListSelectionChanged);
        connect(listView, &HighlightListView::DoubleClicked, this, &HighlightsList::DoubleClicked);
    }

    auto* model = new HighlightsModel(this, mainWindow);
    // setModel does not delete the model it replaces. The old one is a child of this widget and
    // would otherwise stay, still following the story, until the widget goes.
    QAbstractItemModel* previous = listView->model();
    listView->setModel(model);
    if (previous && previous != model)
        delete previous;

    if (highlights) {
        for (const LibraryHighlight& highlight : *highlights)
            model->AppendItem(HighlightsModelItem(highlight));
    }

    // The new model hears only of story changes from now on, so what the story already holds is
    // marked here.
    WindowServices* services = WindowServices::Of(mainWindow);
    StoryManager* story = services ? services->GetStoryManager() : nullptr;
    if (story && !story->GetHighlights().isEmpty())
        model->OnHighlightsAddedToStory(story->GetHighlights());
}

void HighlightsList::HighlightsLoadedToLibrary(const QList<LibraryHighlight>& highlights)
{
    InitControl(nullptr, &highlights);
    // A new model starts with nothing selected, so listeners still holding the old records are
    // told to drop them.
    emit SelectionChanged(QList<KVTag>(), false);
}

void HighlightsList::ListSelectionChanged(bool seek)
{
    QList<KVTag> tags;
    if (listView && listView->selectionModel()) {
        for (const QModelIndex& index : listView->selectionModel()->selectedIndexes())
            tags.append(index.data(Qt::DisplayRole).value<HighlightsModelItem>().GetTag());
    }
    emit SelectionChanged(tags, seek);
}

void HighlightsList::OnAddHighlightsToMyStory()
{
    if (!listView)
        return;
    QList<LibraryHighlight> highlights;
    if (listView->selectionModel()) {
        for (const QModelIndex& index : listView->selectionModel()->selectedIndexes()) {
            const LibraryHighlight highlight =
                index.data(Qt::DisplayRole).value<HighlightsModelItem>().GetLibraryHighlight();
            LOG_ASSERT(highlight.IsValid());
            // A story item without a valid highlight could be neither played nor saved.
            if (!highlight.IsValid())
                continue;
            highlights.append(highlight);
        }
    }
    WindowServices* services = WindowServices::Of(mainWindow);
    StoryManager* story = services ? services->GetStoryManager() : nullptr;
    if (!highlights.isEmpty() && story)
        story->AddHighlightsToStory(highlights);
    // The selection is cleared even when nothing was added.
    listView->clearSelection();
}

void HighlightsList::OnDeleteHighlights()
{
    LOG_ACTION("Delete Highlights menu clicked");
    if (!listView || !listView->selectionModel() || listView->selectionModel()->selectedIndexes().isEmpty()) {
        LOG_TRACE("Nothing to delete. Exiting.");
        return;
    }
    // Records are gathered per video path, so that each file is handed over once: three selected
    // highlights from two videos give two DeleteHighlights calls. A failure is logged and the
    // remaining files still go ahead.
    QMap<QString, QList<KVTag>> tagsByVideo;
    for (const QModelIndex& index : listView->selectionModel()->selectedIndexes()) {
        const HighlightsModelItem item = index.data(Qt::DisplayRole).value<HighlightsModelItem>();
        tagsByVideo[item.GetVideoPath()].append(item.GetTag());
    }
    for (auto it = tagsByVideo.constBegin(); it != tagsByVideo.constEnd(); ++it) {
        if (!VideoFilesManager::Instance()->DeleteHighlights(it.key(), it.value()))
            LOG_ERROR(QString("Failed to delete highlights for file '%1'. ").arg(it.key()));
    }
    listView->clearSelection();
}

void HighlightsList::OnShareHighlights()
{
    LOG_ACTION("Share highlights clicked");
    if (!listView || !listView->selectionModel())
        return;
    QList<HlTranscodeAnalysisData> items;
    for (const QModelIndex& index : listView->selectionModel()->selectedIndexes()) {
        const HighlightsModelItem item = index.data(Qt::DisplayRole).value<HighlightsModelItem>();
        HlTranscodeAnalysisData data;
        data.sourcePath = item.GetVideoPath();
        data.start = item.GetStartTime();
        // Both pairs of times get the highlight's own bounds.
        data.startOriginal = item.GetStartTime();
        data.end = item.GetEndTime();
        data.endOriginal = item.GetEndTime();
        items.append(data);
    }
    WindowServices* services = WindowServices::Of(mainWindow);
    HighlightExporter* exporter = services ? services->GetHighlightExporter() : nullptr;
    if (!items.isEmpty() && exporter)
        exporter->ShareHighlights(items);
}

} // namespace Varnesk
