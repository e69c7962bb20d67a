#include "MyMovieView.h"

#include "Logger.h"

namespace Varnesk {

MyMovieView::MyMovieView(QWidget* parent)
    : QWidget(parent)
{
}

void MyMovieView::ReloadStory()
{
    LOG_TRACE("MyMovieView::ReloadStory: there is no story player yet.");
}

} // namespace Varnesk
