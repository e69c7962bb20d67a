# The story and its page.
set(area ${CMAKE_CURRENT_LIST_DIR}/../story)

# The story model, its saved copy, the outro movie, the automatic selection, the export's
# job chain (the work of "Create" without its dialogs) and the story strip's readers and
# writers of camera files: windowless.
varnesk_library(morvel-story
  SOURCES
    ${area}/FeelLuckyGenerator.cpp ${area}/FeelLuckyGenerator.h
    ${area}/StoryHighlightInfo.cpp ${area}/StoryHighlightInfo.h
    ${area}/StoryManager.cpp ${area}/StoryManager.h ${area}/private/StoryManagerPersistence.cpp
    ${area}/private/MovieLengthReader.cpp ${area}/private/MovieLengthReader.h
    ${area}/private/StoryStripTrimWriter.cpp ${area}/private/StoryStripTrimWriter.h
    ${area}/private/StoryExportChain.cpp ${area}/private/StoryExportChain.h
  LIBS Varnesk::morvel-library Varnesk::morvel-database Varnesk::morvel-config Varnesk::video-export
       Varnesk::common-utils Varnesk::kvskin Qt5::Core Qt5::Concurrent
  PUBLIC_INCLUDES ${area})

# The outro movie travels as objects with the story library, so that its static
# registration is never dropped by the linker.
add_library(morvel-story-resources OBJECT ${area}/../resources/story/story.qrc)
target_link_libraries(morvel-story-resources PRIVATE Qt5::Core)
target_sources(morvel-story INTERFACE $<TARGET_OBJECTS:morvel-story-resources>)

# The MY STORY page and the story editor.
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/StoryView.cpp ${area}/StoryView.h ${area}/StoryView.ui
  ${area}/EmptyStoryView.cpp ${area}/EmptyStoryView.h ${area}/EmptyStoryView.ui
  ${area}/MyMovieView.cpp ${area}/MyMovieView.h ${area}/MyMovieView.ui
  ${area}/private/MyMovieViewExport.cpp ${area}/private/MyMovieViewOverlays.cpp
  ${area}/private/StoryExport.cpp ${area}/private/StoryExport.h
  ${area}/OverlayChooser.cpp ${area}/OverlayChooser.h ${area}/OverlayChooser.ui
  ${area}/OverlayChooserListItem.cpp ${area}/OverlayChooserListItem.h ${area}/OverlayChooserListItem.ui
  ${area}/SoundtrackFileBrowser.cpp ${area}/SoundtrackFileBrowser.h ${area}/SoundtrackFileBrowser.ui
  ${area}/StoryStrip.cpp ${area}/StoryStrip.h
  ${area}/private/StoryStripDragDrop.cpp
  ${area}/private/StoryStripGeometry.h
  ${area}/private/StoryStripGestures.cpp
  ${area}/private/StoryStripLayout.cpp
  ${area}/private/StoryStripPainter.cpp ${area}/private/StoryStripPainter.h
  ${area}/ThumbnailLoadingThread.cpp ${area}/ThumbnailLoadingThread.h)
target_link_libraries(morvel PUBLIC Varnesk::morvel-story Qt5::Widgets)
# The editor's private pieces use the editor's form.
set_property(TARGET morvel APPEND PROPERTY AUTOUIC_SEARCH_PATHS ${area})
