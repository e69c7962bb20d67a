# Local library: library highlights, the highlight loader, the library itself and the
# pieces the main window puts together for it at start.
set(area ${CMAKE_CURRENT_LIST_DIR}/../library)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/HighlightLoader.cpp ${area}/HighlightLoader.h
  ${area}/LibraryHighlight.cpp ${area}/LibraryHighlight.h
  ${area}/LibraryStartup.cpp ${area}/LibraryStartup.h
  ${area}/LibraryVideoAccess.cpp ${area}/LibraryVideoAccess.h
  ${area}/LocalLibrary.cpp ${area}/LocalLibrary.h
  ${area}/private/LibraryHighlightPrivate.h
  ${area}/private/LibraryThumbnail.cpp ${area}/private/LibraryThumbnail.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Qt5::Sql Qt5::Widgets Varnesk::device-manager Varnesk::kvmp4)
