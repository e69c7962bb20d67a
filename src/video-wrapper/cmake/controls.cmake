# Player controls: the control bar with its scrub preview bubble and play ball, and the
# highlight markers and editor placed on its bar. Widget code, apart from the engine.
set(controls ${CMAKE_CURRENT_LIST_DIR}/../widgets/controls)
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
varnesk_library(video-controls
  SOURCES
    ${controls}/HighlightEditor.cpp ${controls}/HighlightEditor.h
    ${controls}/HighlightMarker.cpp ${controls}/HighlightMarker.h
    ${controls}/HighlightPin.cpp ${controls}/HighlightPin.h
    ${controls}/HighlightPoint.cpp ${controls}/HighlightPoint.h
    ${controls}/HighlightsHandler.cpp ${controls}/HighlightsHandler.h
    ${controls}/private/HighlightBar.cpp ${controls}/private/HighlightBar.h
    ${controls}/private/HighlightEndpoint.cpp ${controls}/private/HighlightEndpoint.h
    ${controls}/private/HighlightIcon.cpp ${controls}/private/HighlightIcon.h
    ${controls}/private/HighlightMarkerItem.cpp ${controls}/private/HighlightMarkerItem.h
    ${controls}/PlayBallWidget.cpp ${controls}/PlayBallWidget.h
    ${controls}/ScrubPreviewWidget.cpp ${controls}/ScrubPreviewWidget.h
    ${controls}/VideoControls.cpp ${controls}/VideoControls.h ${controls}/VideoControls.ui
  LIBS Varnesk::video-wrapper Varnesk::common-widgets Varnesk::kvmp4 Qt5::Widgets
  PUBLIC_INCLUDES ${controls})
