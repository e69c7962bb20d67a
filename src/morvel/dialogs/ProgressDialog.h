#pragma once

#include <QDialog>
#include <QStringList>

class QImage;
class Ui_ProgressDialog;

namespace Varnesk {

// The progress window of long jobs: a frameless card with a draggable title bar, a
// description, a status line, an 80 x 80 thumbnail, a bar with its percentage line, Cancel
// while running, OK and optionally "Show in File Manager" once finished. Shown modal but
// never blocking: its owner shows it and goes on. While the job runs, Escape and a close
// from the window manager act as Cancel: the dialog stays until its owner closes it; once
// finished they close it as OK does. Main thread only.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent);
    ~ProgressDialog() override;

    void ResetState();
    void SetFinishedState();
    void SetRange(int minimum, int maximum);
    int GetMaximum() const;
    int Value() const;
    // The percentage SetValue shows; 100 when the maximum is 0.
    int Percent() const;
    void SetTitle(const QString& title);
    QString GetTitle() const;
    void SetStatusText(const QString& text);
    QString GetStatusText() const;
    // An empty text hides the description and shrinks the dialog.
    void SetDescriptionText(const QString& text);
    // The picture of the item at work, made by the owner (off the GUI thread: the dialog
    // reads no file), scaled to the thumbnail's height and cut to its middle square; a null
    // picture keeps the current thumbnail.
    void SetPicture(const QImage& picture);
    void HideThumbnail();
    void SetShowInFileManager(const QString& path);
    void SetShowInFileManager(const QString& folder, const QStringList& names);
    void ShowCenteredTo(QWidget* widget);

    // Puts a text of the owner's in the percentage line (a count of what was done when part
    // of it failed); the next SetValue shows the percentage again.
    void SetCompletedText(const QString& text);
    // Read back from the widgets.
    QString GetPercentText() const;
    bool IsFinishedState() const;
    // Cancel is offered: the job runs.
    bool IsRunningState() const;
    bool HasThumbnail() const;

    static constexpr int KThumbnailSize = 80;

public slots:
    void SetValue(int value);
    void on_btOpenInFinder_clicked();
    void on_btOK_clicked();
    // Escape.
    void reject() override;

signals:
    void Canceled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_ProgressDialog* _form = nullptr;
    QString _revealPath;
    QStringList _revealNames;
    int _revealMode = 0; // 0 nothing, 1 the path, 2 the names inside the path
    bool _hasThumbnail = false; // a picture replaced the placeholder
};

} // namespace Varnesk
