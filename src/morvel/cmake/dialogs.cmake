# The program's dialogs: pop-up questions and messages, the progress window.
set(area ${CMAKE_CURRENT_LIST_DIR}/../dialogs)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/PopUpDialog.cpp ${area}/PopUpDialog.h
  ${area}/ProgressDialog.cpp ${area}/ProgressDialog.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
