# Player controls: the control bar with its scrub preview bubble and play ball, and the
# highlight markers and editor placed on its bar. Widget code, apart from the engine.
set(controls ${CMAKE_CURRENT_LIST_DIR}/../controls)
varnesk_library(video-controls
  SOURCES
    ${controls}/HighlightEditor.cpp ${controls}/HighlightEditor.h
    ${controls}/HighlightsHandler.cpp ${controls}/HighlightsHandler.h
    ${controls}/private/HighlightMarkerItem.cpp ${controls}/private/HighlightMarkerItem.h
    ${controls}/PlayBallWidget.cpp ${controls}/PlayBallWidget.h
    ${controls}/ScrubPreviewWidget.cpp ${controls}/ScrubPreviewWidget.h
    ${controls}/VideoControls.cpp ${controls}/VideoControls.h ${controls}/VideoControls.ui
  LIBS Varnesk::video-wrapper Varnesk::common-widgets Varnesk::kvmp4 Qt5::Widgets
  PUBLIC_INCLUDES ${controls})
target_sources(video-controls INTERFACE $<TARGET_OBJECTS:video-wrapper-resources>)
