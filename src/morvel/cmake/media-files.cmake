# Recordings: the media file value, library media, the scan of a camera card and the
# photo EXIF reader.
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
set(area ${CMAKE_CURRENT_LIST_DIR}/../media-files)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/DCIMMediaFinder.cpp ${area}/DCIMMediaFinder.h
  ${area}/LibraryMedia.cpp ${area}/LibraryMedia.h
  ${area}/MediaFile.cpp ${area}/MediaFile.h
  ${area}/ImageExifReader.cpp ${area}/ImageExifReader.h
  ${area}/private/LibraryMoviePrivate.h
  ${area}/private/MediaFileData.h)
target_link_libraries(morvel PUBLIC Qt5::Concurrent Varnesk::kvmp4 Varnesk::video-wrapper PkgConfig::LIBEXIF)
