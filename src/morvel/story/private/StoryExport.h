#pragma once

#include "HlTranscodeAnalysisData.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace Varnesk {

class ProgressDialog;
class ProgressPicture;
class StoryExportChain;
class StoryManager;

// The story editor's "Create": asks for the destination, runs the export's job chain
// (StoryExportChain) and shows its work in a progress dialog that lets the user cancel; a
// failure ends in a pop-up. While an export runs, it holds File > Import (ImportTaken, then
// ImportGivenBack once). One export at a time. Main thread only.
class StoryExport : public QObject
{
    Q_OBJECT
public:
    // None is owned. The progress dialog shows centred on `window`; the parent widget is the
    // parent of the dialogs and of this object.
    StoryExport(QWidget* window, StoryManager* story, QWidget* parent);
    // Ends the running export first (SyncJoin).
    ~StoryExport() override;

    // The editor's "Create": asks for the destination and exports there.
    void CreateStory();
    // Exports into this path without asking.
    void ExportStory(const QString& path);

    // True while a job of an export runs, also after a cancel until that job has ended.
    bool IsExportStoryInProgress() const;
    // What the progress window's Cancel does, for an export that runs; nothing otherwise.
    void CancelExport();
    // Ends the current export (StoryExportChain::SyncJoin: cancelled, its running step waited
    // for KStopWaitMs at most, under the wait cursor); then forgets its records.
    void SyncJoin();

    // The progress window of the current or last export; null before the first.
    ProgressDialog* GetProgressDialog() const;
    QString GetStoryPath() const;

    // The file name proposed for a story: its name, each "/" as "-", then ".MP4".
    static QString ProposedFileName(const QString& storyName);

signals:
    // An export began its work: File > Import waits until ImportGivenBack.
    void ImportTaken();
    void ImportGivenBack();

private slots:
    void OnExportBegan(int maximum, const HlTranscodeAnalysisData& first);
    void OnExportProgressed(int steps);
    void OnExportItemStarted(const HlTranscodeAnalysisData& item);
    void OnExportFinished(const QString& path);
    void OnExportFailed();
    void OnJoinCanceled();

private:
    // Runs modally: nothing may touch this object after it. `cause` is the sentence that says
    // why, put after the usual text; none when the cause is not known.
    void ShowFailurePopUp(const QString& cause);
    // The import is given back once per export.
    void GiveBackImport();

    QPointer<QWidget> _window;
    QPointer<StoryManager> _storyManager;
    QWidget* _parentWidget;
    StoryExportChain* _chain;
    QPointer<ProgressDialog> _progressDialog;
    // The pictures of the items at work, read from their files off the GUI thread.
    ProgressPicture* _picture;
    bool _importTaken = false;
    // Set while the current export's progress dialog is its own (from its Began on).
    bool _began = false;
};

} // namespace Varnesk
