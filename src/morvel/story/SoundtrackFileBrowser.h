#pragma once

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QWidget>

class QModelIndex;
class Ui_SoundtrackFileBrowser;

namespace Varnesk {

// A small folder browser in the story editor's side menu for picking an MP3 file as the
// story's soundtrack: Back, the folder's name and Browse above a list of the folder's
// sub-folders and MP3 files. The folder chosen with Browse is remembered in the settings.
// Main thread only; folders are listed synchronously when they are entered.
class SoundtrackFileBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit SoundtrackFileBrowser(QWidget* parent = nullptr);
    ~SoundtrackFileBrowser() override;

    // The music folder (its "iTunes" sub-folder when there is one), else the desktop folder
    // when it exists, else the home folder.
    static QDir GetDefaultMusicDir();
    // The folder chosen with Browse when one is stored, else GetDefaultMusicDir().
    static QDir StartFolder();
    // The first selected row's path; GetSelectedMusic only when it names an existing file.
    QString GetSelectedFile() const;
    QString GetSelectedMusic() const;

signals:
    // The absolute path of the MP3 file the user picked, or empty for no soundtrack.
    void MusicFileSelected(QString path);

public slots:
    void UnSelect();
    void EnterSelectedFolder();
    void CdUp();

private slots:
    void on_fileList_doubleClicked(const QModelIndex& index);
    void on_browseButton_clicked();
    void on_backButton_clicked();
    void on_fileList_itemSelectionChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CdDir(const QString& path);
    void Refresh();
    void PopulateFileList();
    void UpdateFolderName();
    void UpdateBackButton();
    void Append(const QList<QFileInfo>& entries, bool isFolder);

    Ui_SoundtrackFileBrowser* ui;
    // Top of the browsing: the start folder or the folder last chosen with Browse.
    QDir _rootDir;
    // The folder listed.
    QDir _currentDir;
};

} // namespace Varnesk
