# The page base: ContentView, the base of every page, and WindowServices, what the pages ask
# of the main window. Below the pages and the window, so that both can include it.
set(area ${CMAKE_CURRENT_LIST_DIR}/../page-base)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/ContentView.cpp ${area}/ContentView.h
  ${area}/RegistrationStart.h ${area}/WindowServices.h)
