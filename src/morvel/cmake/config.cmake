# Settings store and the configuration service that names the online endpoints.
set(area ${CMAKE_CURRENT_LIST_DIR}/../config)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/OstrelMorvelSettings.cpp ${area}/OstrelMorvelSettings.h
  ${area}/ConfigService.cpp ${area}/ConfigService.h)
target_link_libraries(morvel PUBLIC Qt5::Network PkgConfig::JSONCPP)
