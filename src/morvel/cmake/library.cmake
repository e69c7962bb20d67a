# Local library: library highlights, the highlight loader and the library itself, windowless;
# the pieces the main window puts together for it at start (LibraryStartup, which shows the
# load error) are part of the widget library.
set(area ${CMAKE_CURRENT_LIST_DIR}/../library)
varnesk_library(morvel-library
  SOURCES
    ${area}/HighlightLoader.cpp ${area}/HighlightLoader.h
    ${area}/LibraryHighlight.cpp ${area}/LibraryHighlight.h
    ${area}/LibraryVideoAccess.cpp ${area}/LibraryVideoAccess.h
    ${area}/LocalLibrary.cpp ${area}/LocalLibrary.h
    ${area}/private/LibraryHighlightPrivate.h
    ${area}/private/ReadFailureLog.cpp ${area}/private/ReadFailureLog.h
    ${area}/private/RetrySchedule.cpp ${area}/private/RetrySchedule.h
  # The library makes its importers and deleters and they hand their media back to it:
  # morvel-library and morvel-import name each other (static libraries may).
  LIBS Varnesk::morvel-import Varnesk::morvel-media-files Varnesk::morvel-database
       Varnesk::morvel-config Varnesk::common-utils Varnesk::kvmp4 Qt5::Core Qt5::Gui
       Qt5::Concurrent
  PUBLIC_INCLUDES ${area})

target_sources(morvel PRIVATE ${area}/LibraryStartup.cpp ${area}/LibraryStartup.h)
target_link_libraries(morvel PUBLIC Varnesk::morvel-library Varnesk::device-manager Qt5::Widgets)
