#pragma once

#include "MyLibraryView.h"

namespace Varnesk {

// The library's PHOTOS page: the library's photos and photo series.
class MyLibraryPhotosView : public MyLibraryView
{
    Q_OBJECT
public:
    // Neither service is owned.
    MyLibraryPhotosView(LocalLibrary* library, MainWindow* window);

    QString GetViewName() override;
    bool IsFileTypeIncluded(MediaFileType type) const override;
    QString GetPageTitle() const override;
    QString GetPageDescription() const override;
};

} // namespace Varnesk
