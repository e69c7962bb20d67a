#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Varnesk {

// The progress window of imports and deletions: a title, a description line, a status
// line, an 80 x 80 thumbnail, a bar with its percentage line, Cancel while running and OK
// once finished. Main thread only.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent);
    ~ProgressDialog() override;

    void SetTitle(const QString& title);
    // An empty text hides the line.
    void SetDescriptionText(const QString& text);
    void SetStatusText(const QString& text);
    void SetRange(int minimum, int maximum);
    void ResetState();
    void SetFinishedState();
    void ShowCenteredTo(QWidget* widget);
    // Nothing changes when the picture cannot be loaded.
    void SetCurrentImage(const QString& path);
    // The preview frame at the middle of a camera video; nothing changes without one.
    void SetCurrentVideo(const QString& path);
    void HideThumbnail();

    int GetValue() const;
    int GetMaximum() const;
    QString GetTitle() const;
    QString GetStatusText() const;
    QString GetPercentText() const;
    bool IsFinishedState() const;
    bool HasThumbnail() const;

    static constexpr int KThumbnailSize = 80;

public slots:
    void SetValue(int value);

signals:
    void Canceled();

private slots:
    void OnCancelClicked();
    void OnOkClicked();

private:
    void SetThumbnail(const QImage& image);

    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_thumbnail = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace Varnesk
