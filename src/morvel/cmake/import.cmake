# Import and deletion: the library importer, the import of picked files, the media deleters
# and the progress window they share.
set(area ${CMAKE_CURRENT_LIST_DIR}/../import)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/DeleteProgressDialog.cpp ${area}/DeleteProgressDialog.h
  ${area}/ExternalMediaImporter.cpp ${area}/ExternalMediaImporter.h
  ${area}/LibraryImporter.cpp ${area}/LibraryImporter.h
  ${area}/LibraryMediaDeleter.cpp ${area}/LibraryMediaDeleter.h
  ${area}/MediaFileDeleter.cpp ${area}/MediaFileDeleter.h
  ${area}/private/ImportFileCopy.cpp ${area}/private/ImportFileCopy.h
  ${area}/private/ImportProgress.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Qt5::Widgets)
