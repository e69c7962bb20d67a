#include "MyLibraryVideosView.h"

namespace Varnesk {

MyLibraryVideosView::MyLibraryVideosView(LocalLibrary* library, MainWindow* window)
    : ContentView(true, nullptr)
    , m_library(library)
    , m_window(window)
{
    setObjectName("MyLibraryVideosView");
}

QString MyLibraryVideosView::GetViewName()
{
    return "Videos";
}

bool MyLibraryVideosView::IsWorkInProgress() const
{
    return false;
}

} // namespace Varnesk
