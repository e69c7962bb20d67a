#pragma once

#include <QMainWindow>
#include <QSharedPointer>
#include <QStringList>

namespace Varnesk {

class DbManager;
class DeviceManager;
class ExternalMediaImporter;
class LocalLibrary;

// The program's main window. For now it holds the library, its database and the device
// manager; it loads the library on the first turn of the event loop.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void Show();
    LocalLibrary* GetLocalLibrary() const;
    // True while work runs that closing the window would cut short.
    bool IsLenghtyOperationInProgress() const;

public slots:
    void LateInitialize();
    void CloseWithoutPrompt();
    void OnLibraryInitialized();
    void OnLibraryHighlightsInitialized();
    void OnLibraryPathChanged(const QString& path);
    void OnShowInfoMessage(QString title, QString text);
    void OnImportFilesSelected(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QSharedPointer<DeviceManager> m_deviceManager;
    DbManager* m_dbManager = nullptr;
    LocalLibrary* m_localLibrary = nullptr;
    ExternalMediaImporter* m_externalMediaImporter = nullptr;
    bool m_closeWithoutPrompt = false;
    bool m_closing = false;
    bool m_storyLoaded = false;
};

} // namespace Varnesk
