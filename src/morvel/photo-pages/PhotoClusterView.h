#pragma once

#include "ContentView.h"
#include "MediaFile.h"

#include <QFutureWatcher>

class Ui_PhotoBurstView;

namespace Varnesk {

// The page of one photo series: a header with back and delete buttons and the series'
// date, the selected photo large, and a strip of the series' photos below (one scrolling
// row for a burst, a wrapping grid for a continuous series). Loads the photos' thumbnails
// on the global thread pool while it is open.
class PhotoClusterView : public ContentView
{
    Q_OBJECT
public:
    explicit PhotoClusterView(const MediaFile& series);
    ~PhotoClusterView() override;

    QString GetViewName() override;
    bool IsWorkInProgress() const override;
    bool DeleteAfterPop() const override;

    void ShowPhotoFrom(const MediaFile& photo);

private slots:
    void on_backButton_clicked();
    void on_deleteButton_clicked();
    void OnMediaFileSelected(MediaFile photo);

private:
    Ui_PhotoBurstView* ui;
    MediaFile _series;
    QFutureWatcher<void> _thumbnailLoader;
    // The series' photos: the list the thumbnail loader works on.
    QList<MediaFile> _photos;
};

} // namespace Varnesk
