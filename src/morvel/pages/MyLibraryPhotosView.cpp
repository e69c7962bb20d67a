#include "MyLibraryPhotosView.h"

namespace Varnesk {

MyLibraryPhotosView::MyLibraryPhotosView(LocalLibrary* library, MainWindow* window)
    : ContentView(true, nullptr)
    , m_library(library)
    , m_window(window)
{
    setObjectName("MyLibraryPhotosView");
}

QString MyLibraryPhotosView::GetViewName()
{
    return "Photos";
}

bool MyLibraryPhotosView::IsWorkInProgress() const
{
    return false;
}

} // namespace Varnesk
