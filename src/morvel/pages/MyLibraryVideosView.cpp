/*
 * Supplies what the shared library page needs to become the videos page: texts, an empty-library
 * picture and the type filter that the base applies as media arrive.
 */
#include "MyLibraryVideosView.h"

#include "Logger.h"

namespace Varnesk {

MyLibraryVideosView::MyLibraryVideosView(LocalLibrary* library, MainWindow* window)
    : MyLibraryView(library, window)
{
    setObjectName("MyLibraryVideosView");
    SetEmptyLibraryContent(":/resources/empty_tabs/graphic_emptyworld_videos.png",
                           tr("There are no videos in your library!\n"
                              "Take your Ostrel on an adventure and make some great action shots.",
                              "STR_FL_CR_006_01_04"));
    // Called here and not in the base constructor, because it asks GetPageTitle and
    // GetPageDescription, which are still pure virtual while the base is being built.
    CreateAndPopulateViewAndModel(SORT_BY_DATE);
}

QString MyLibraryVideosView::GetViewName()
{
    return "Videos";
}

bool MyLibraryVideosView::IsFileTypeIncluded(MediaFileType type) const
{
    // Type values from 10 upwards are refused before the comparison below.
    if (int(type) >= 10) {
        LOG_ASSERT(false);
        return false;
    }
    return type == MFTVideo || type == MFTSlowMotion || type == MFTTimeLapse || type == MFTTimeCinema || type == MFTLoop
        || type == MFTNightLapse || type == MFTInvalid;
}

QString MyLibraryVideosView::GetPageTitle() const
{
    return tr("VIDEOS", "STR_FL_CR_006_01_03");
}

QString MyLibraryVideosView::GetPageDescription() const
{
    return tr("View your videos", "STR_FL_CR_006_01_07");
}

} // namespace Varnesk
