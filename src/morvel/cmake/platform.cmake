# The program's helpers that touch the operating system (autostart entry, file manager,
# system version): windowless, in a library of their own that the windowless areas use.
find_package(Qt5 5.15 REQUIRED COMPONENTS DBus)

set(area ${CMAKE_CURRENT_LIST_DIR}/../platform)
varnesk_library(morvel-platform
  SOURCES ${area}/MorvelUtils.cpp ${area}/MorvelUtils.h
  LIBS Varnesk::common-utils Qt5::Core Qt5::Gui Qt5::Network Qt5::DBus
  PUBLIC_INCLUDES ${area})

target_link_libraries(morvel PUBLIC Varnesk::morvel-platform)
