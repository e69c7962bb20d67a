# Library database: schema, migrations, media rows and the saved story.
set(area ${CMAKE_CURRENT_LIST_DIR}/../database)
target_include_directories(morvel PUBLIC ${area})
target_sources(morvel PRIVATE
  ${area}/DbManager.cpp ${area}/DbManager.h
  ${area}/private/DbMigrator.cpp ${area}/private/DbMigrator.h
  ${area}/private/DbSql.cpp ${area}/private/DbSql.h
  ${area}/private/DbStoryStore.cpp ${area}/private/DbStoryStore.h)
target_link_libraries(morvel PUBLIC Qt5::Sql)
