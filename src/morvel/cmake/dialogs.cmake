# The program's dialogs: pop-up questions and messages, the progress window, the About box.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebKitWidgets X11Extras)
# The card look asks the X server whether a compositing manager runs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
set(area ${CMAKE_CURRENT_LIST_DIR}/../dialogs)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/AboutDialog.cpp ${area}/AboutDialog.h ${area}/AboutDialog.ui
  ${area}/DialogCardLook.cpp ${area}/DialogCardLook.h
  ${area}/PopUpDialog.cpp ${area}/PopUpDialog.h ${area}/PopUpDialog.ui
  ${area}/PopupHeader.cpp ${area}/PopupHeader.h
  ${area}/ProgressDialog.cpp ${area}/ProgressDialog.h ${area}/ProgressDialog.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::WebKitWidgets
  PRIVATE $<TARGET_FILE:Qt5::X11Extras> ${XCB_LINK_LIBRARIES})
# Only the card look includes the X11 headers; the area's other sources keep their flags.
set_source_files_properties(${area}/DialogCardLook.cpp PROPERTIES
  INCLUDE_DIRECTORIES "${Qt5X11Extras_INCLUDE_DIRS};${XCB_INCLUDE_DIRS}")
