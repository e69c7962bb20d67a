# The story and its page.
set(area ${CMAKE_CURRENT_LIST_DIR}/../story)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/StoryHighlightInfo.cpp ${area}/StoryHighlightInfo.h
  ${area}/StoryManager.cpp ${area}/StoryManager.h
  ${area}/StoryView.cpp ${area}/StoryView.h
  ${area}/MyMovieView.cpp ${area}/MyMovieView.h
  ${area}/OverlayChooser.cpp ${area}/OverlayChooser.h ${area}/OverlayChooser.ui
  ${area}/OverlayChooserListItem.cpp ${area}/OverlayChooserListItem.h ${area}/OverlayChooserListItem.ui
  ${area}/SoundtrackFileBrowser.cpp ${area}/SoundtrackFileBrowser.h ${area}/SoundtrackFileBrowser.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
