# Import and deletion: the library importer and the media deleters, windowless; the import
# of picked files and the deletion's progress window show dialogs and are part of the
# widget library.
set(area ${CMAKE_CURRENT_LIST_DIR}/../import)
varnesk_library(morvel-import
  SOURCES
    ${area}/LibraryImporter.cpp ${area}/LibraryImporter.h
    ${area}/LibraryMediaDeleter.cpp ${area}/LibraryMediaDeleter.h
    ${area}/MediaFileDeleter.cpp ${area}/MediaFileDeleter.h
    ${area}/private/ImportFileCopy.cpp ${area}/private/ImportFileCopy.h
    ${area}/private/ImportProgress.h
  LIBS Varnesk::morvel-library Varnesk::morvel-media-files Varnesk::morvel-config
       Varnesk::common-utils Varnesk::kvmp4 Qt5::Core Qt5::Concurrent
  PUBLIC_INCLUDES ${area})

target_sources(morvel PRIVATE
  ${area}/DeleteProgressDialog.cpp ${area}/DeleteProgressDialog.h
  ${area}/ExternalMediaImporter.cpp ${area}/ExternalMediaImporter.h)
target_link_libraries(morvel PUBLIC Varnesk::morvel-import Qt5::Concurrent Qt5::Widgets)
