/*
 * Narrows the library page to photos: the base class does the work, and this class supplies the
 * type filter, the texts and the picture for an empty library.
 */
#include "MyLibraryPhotosView.h"

#include "Logger.h"

namespace Varnesk {

MyLibraryPhotosView::MyLibraryPhotosView(LocalLibrary* library, MainWindow* window)
    : MyLibraryView(library, window)
{
    setObjectName("MyLibraryPhotosView");
    SetEmptyLibraryContent(":/resources/empty_tabs/graphic_emptyworld_photos.png",
                           tr("There are no photos in your library!\n"
                              " Take your Ostrel on an adventure and make some great action shots.",
                              "STR_FL_CR_006_01_06"));
    // Called here and not from the base constructor, because virtual calls reach this class's
    // methods only once its own constructor body runs.
    CreateAndPopulateViewAndModel(SORT_BY_DATE);
}

QString MyLibraryPhotosView::GetViewName()
{
    return "Photos";
}

bool MyLibraryPhotosView::IsFileTypeIncluded(MediaFileType type) const
{
    // Types from 10 up trip the assert and are left out.
    if (int(type) >= 10) {
        LOG_ASSERT(false);
        return false;
    }
    return type == MFTPhoto || type == MFTPhotoBurst || type == MFTPhotoContinuous;
}

QString MyLibraryPhotosView::GetPageTitle() const
{
    return tr("PHOTOS", "STR_FL_CR_006_01_05");
}

QString MyLibraryPhotosView::GetPageDescription() const
{
    return tr("View your photos", "STR_FL_CR_006_01_08");
}

} // namespace Varnesk
