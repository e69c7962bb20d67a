#pragma once

#include "ProgressDialog.h"

namespace Varnesk {

class MediaFileDeleter;

// The progress window of one deletion. Shown only when the deletion takes longer than
// KShowDelayMs; deletes itself when the deleter finishes. Main thread only.
class DeleteProgressDialog : public ProgressDialog
{
    Q_OBJECT
public:
    DeleteProgressDialog(MediaFileDeleter* deleter, QWidget* parent);
    ~DeleteProgressDialog() override;

    // A deletion that ends sooner never shows its window.
    static constexpr int KShowDelayMs = 200;

public slots:
    void OnDeleteStarted();
    void OnDeleteProgress(int deleted, int total);

private slots:
    void OnShowTimeout();
};

} // namespace Varnesk
