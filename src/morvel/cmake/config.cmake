# Settings store and the configuration service that names the online endpoints.
# A windowless library: no widget code, its users need no QtWidgets.
set(area ${CMAKE_CURRENT_LIST_DIR}/../config)
varnesk_library(morvel-config
  SOURCES
    ${area}/OstrelMorvelSettings.cpp ${area}/OstrelMorvelSettings.h
    ${area}/ConfigService.cpp ${area}/ConfigService.h
    ${area}/LeftoverFiles.cpp ${area}/LeftoverFiles.h
    ${area}/OnlineServices.cpp ${area}/OnlineServices.h
  LIBS Varnesk::morvel-platform Varnesk::common-utils Varnesk::kvskin Qt5::Core Qt5::Network
       PkgConfig::JSONCPP
  PUBLIC_INCLUDES ${area})

# The default endpoints and the root certificate the service loads, linked as objects into
# every user of the library, so their static registration is never dropped by the linker.
add_library(morvel-config-resources OBJECT ${CMAKE_CURRENT_LIST_DIR}/../resources/config.qrc)
target_link_libraries(morvel-config-resources PRIVATE Qt5::Core)
target_sources(morvel-config INTERFACE $<TARGET_OBJECTS:morvel-config-resources>)

target_link_libraries(morvel PUBLIC Varnesk::morvel-config)
