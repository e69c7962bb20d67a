#pragma once

#include "MediaFile.h"

#include <QString>
#include <QWidget>

class QPushButton;

namespace Varnesk {

// Base of every page shown in the main window's content area. The main window keeps the
// pages on its page stack and asks them whether a close would cut work short; pages ask
// it to go back with Back(ContentView*).
class ContentView : public QWidget
{
    Q_OBJECT
public:
    ContentView(bool interruptAllowed, QWidget* parent);

    bool IsInterruptAllowed() const;
    void SetInterruptAllowed(bool allowed);
    QString GetFileInUse() const;
    void SetFileInUse(const QString& path);
    // Not owned: the side-bar button that stands for the page.
    void SetSideMenuButton(QPushButton* button);
    QPushButton* GetSideMenuButton() const;

    // The page's name for log lines.
    virtual QString GetViewName() = 0;
    // Work is running that closing the window would interrupt.
    virtual bool IsWorkInProgress() const = 0;
    // The window's close was confirmed: the page's own work that IsWorkInProgress counts ends
    // as its Cancel ends it, and the page's progress windows close. Nothing by default.
    virtual void EndWork();
    // Called after the page became the current page.
    virtual void OnShowingContentView();
    // Called when the page leaves the page stack.
    virtual void OnPopContentView();
    // True for pages the main window deletes once they left the stack.
    virtual bool DeleteAfterPop() const;

public slots:
    virtual void GoBack();
    virtual void SelectAll();
    virtual void DeselectAll();
    virtual void DeleteSelected();

signals:
    void Back(ContentView* view);
    void BackgroundClicked();
    // A photo series page: a photo of the series was deleted; carries the series without it.
    // Declared here so that the grid that opened the page can connect to it.
    void PhotoClusterMediaChanged(MediaFile series);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _interruptAllowed;
    QString _fileInUse;
    QPushButton* _sideMenuButton = nullptr;
};

} // namespace Varnesk
