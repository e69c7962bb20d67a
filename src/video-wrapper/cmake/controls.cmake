# Player controls: the control bar with its scrub preview bubble and play ball, and the
# highlight markers and editor placed on its bar, with the highlight type icons they draw.
# Part of the video widgets (widgets.cmake).
set(controls ${CMAKE_CURRENT_LIST_DIR}/../widgets/controls)
set(controls_sources
  ${controls}/HighlightEditor.cpp ${controls}/HighlightEditor.h
  ${controls}/HighlightMarker.cpp ${controls}/HighlightMarker.h
  ${controls}/HighlightPin.cpp ${controls}/HighlightPin.h
  ${controls}/HighlightPoint.cpp ${controls}/HighlightPoint.h
  ${controls}/HighlightsHandler.cpp ${controls}/HighlightsHandler.h
  ${controls}/private/HighlightBar.cpp ${controls}/private/HighlightBar.h
  ${controls}/private/HighlightEndpoint.cpp ${controls}/private/HighlightEndpoint.h
  ${controls}/private/HighlightIcon.cpp ${controls}/private/HighlightIcon.h
  ${controls}/private/HighlightMarkerItem.cpp ${controls}/private/HighlightMarkerItem.h
  ${controls}/private/HighlightUtils.cpp ${controls}/private/HighlightUtils.h
  ${controls}/PlayBallWidget.cpp ${controls}/PlayBallWidget.h
  ${controls}/ScrubPreviewWidget.cpp ${controls}/ScrubPreviewWidget.h
  ${controls}/VideoControls.cpp ${controls}/VideoControls.h ${controls}/VideoControls.ui)
