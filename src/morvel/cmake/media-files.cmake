# Recordings: the media file value, library media, the scan of a camera card and the
# photo EXIF reader. Windowless.
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
set(area ${CMAKE_CURRENT_LIST_DIR}/../media-files)
varnesk_library(morvel-media-files
  SOURCES
    ${area}/DCIMMediaFinder.cpp ${area}/DCIMMediaFinder.h
    ${area}/LibraryMedia.cpp ${area}/LibraryMedia.h
    ${area}/MediaFile.cpp ${area}/MediaFile.h
    ${area}/ImageExifReader.cpp ${area}/ImageExifReader.h
    ${area}/ProgressPicture.cpp ${area}/ProgressPicture.h
    ${area}/private/LibraryMoviePrivate.h
    ${area}/LibraryThumbnail.cpp ${area}/LibraryThumbnail.h
    ${area}/private/MediaFileData.h
  LIBS Varnesk::morvel-config Varnesk::morvel-platform Varnesk::common-utils Varnesk::kvmp4
       Varnesk::video-wrapper Qt5::Core Qt5::Gui Qt5::Concurrent PkgConfig::LIBEXIF
  PUBLIC_INCLUDES ${area})

target_link_libraries(morvel PUBLIC Varnesk::morvel-media-files)
