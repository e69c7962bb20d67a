# Player controls: the widgets of the play bar, embedded in the video scene.
set(controls ${CMAKE_CURRENT_SOURCE_DIR}/controls)
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
varnesk_library(video-controls
  SOURCES
    ${controls}/HighlightMarker.cpp ${controls}/HighlightMarker.h
    ${controls}/HighlightPin.cpp ${controls}/HighlightPin.h
    ${controls}/HighlightPoint.cpp ${controls}/HighlightPoint.h
  PUBLIC_INCLUDES ${controls}
  LIBS Varnesk::video-wrapper Qt5::Widgets)
