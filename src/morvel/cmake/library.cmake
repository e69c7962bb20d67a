# Local library: library highlights, the highlight loader, the library itself and the
# pieces the main window puts together for it at start.
target_sources(morvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../HighlightLoader.cpp ${CMAKE_CURRENT_LIST_DIR}/../HighlightLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryHighlight.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryHighlight.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryStartup.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryStartup.h
  ${CMAKE_CURRENT_LIST_DIR}/../LibraryVideoAccess.cpp ${CMAKE_CURRENT_LIST_DIR}/../LibraryVideoAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/../LocalLibrary.cpp ${CMAKE_CURRENT_LIST_DIR}/../LocalLibrary.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/LibraryHighlightPrivate.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Qt5::Sql Qt5::Widgets Varnesk::device-manager Varnesk::kvmp4)
