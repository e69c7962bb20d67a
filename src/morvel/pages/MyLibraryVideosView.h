#pragma once

#include "MyLibraryView.h"

namespace Varnesk {

// The library's VIDEOS page: the library's videos (every video type, loop recordings and media of no usable type).
class MyLibraryVideosView : public MyLibraryView
{
    Q_OBJECT
public:
    // Neither service is owned.
    MyLibraryVideosView(LocalLibrary* library, MainWindow* window);

    QString GetViewName() override;
    bool IsFileTypeIncluded(MediaFileType type) const override;
    QString GetPageTitle() const override;
    QString GetPageDescription() const override;
};

} // namespace Varnesk
