#pragma once

#include "ContentView.h"

namespace Varnesk {

class LocalLibrary;
class MainWindow;

// The library's PHOTOS page. For now an empty page that answers the page protocol.
class MyLibraryPhotosView : public ContentView
{
    Q_OBJECT
public:
    // Neither service is owned.
    MyLibraryPhotosView(LocalLibrary* library, MainWindow* window);

    QString GetViewName() override;
    bool IsWorkInProgress() const override;

private:
    LocalLibrary* m_library;
    MainWindow* m_window;
};

} // namespace Varnesk
