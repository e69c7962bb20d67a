# The program's dialogs: pop-up questions and messages, the progress window, the About box.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebKitWidgets)
set(area ${CMAKE_CURRENT_LIST_DIR}/../dialogs)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/AboutDialog.cpp ${area}/AboutDialog.h ${area}/AboutDialog.ui
  ${area}/DialogCardLook.cpp ${area}/DialogCardLook.h
  ${area}/PopUpDialog.cpp ${area}/PopUpDialog.h ${area}/PopUpDialog.ui
  ${area}/PopupHeader.cpp ${area}/PopupHeader.h
  ${area}/ProgressDialog.cpp ${area}/ProgressDialog.h ${area}/ProgressDialog.ui)
target_link_libraries(morvel PUBLIC Qt5::Widgets Qt5::WebKitWidgets)
