# The account pages shown before the main content.
set(area ${CMAKE_CURRENT_LIST_DIR}/../registration)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/RegistrationFlow.cpp ${area}/RegistrationFlow.h)
target_link_libraries(morvel PUBLIC Qt5::Widgets)
