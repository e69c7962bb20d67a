#pragma once

// Answers the next modal folder dialog (QFileDialog) as a user would: chooses a folder or
// presses Cancel. Armed before the call that opens the dialog, which blocks in its own
// event loop until the answer; it answers once and stops watching when it goes. Tests that
// include this link QtWidgets (Varnesk::morvel does).

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QString>
#include <QTimer>

namespace VarneskTest {

class FolderDialogAnswerer
{
public:
    // Chooses folder in the next dialog (made when missing); with an empty folder, Cancel.
    explicit FolderDialogAnswerer(const QString& folder = QString())
        : m_folder(folder)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { Answer(); });
        m_timer.start();
    }
    FolderDialogAnswerer(const FolderDialogAnswerer&) = delete;
    FolderDialogAnswerer& operator=(const FolderDialogAnswerer&) = delete;

    bool Answered() const { return m_answered; }
    // What the dialog showed when it was answered.
    QString Title() const { return m_title; }
    QString StartFolder() const { return m_startFolder; }
    // It showed and accepted folders only.
    bool FoldersOnly() const { return m_foldersOnly; }

private:
    void Answer()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        m_timer.stop();
        m_answered = true;
        m_title = dialog->windowTitle();
        m_startFolder = dialog->directory().absolutePath();
        m_foldersOnly = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
        if (m_folder.isEmpty()) {
            dialog->reject();
            return;
        }
        QDir().mkpath(m_folder);
        dialog->setDirectory(m_folder);
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QString m_folder;
    QTimer m_timer;
    bool m_answered = false;
    QString m_title;
    QString m_startFolder;
    bool m_foldersOnly = false;
};

} // namespace VarneskTest
