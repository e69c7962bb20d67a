# Library database: schema, migrations, media rows and the saved story.
target_sources(morvel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../DbManager.cpp ${CMAKE_CURRENT_LIST_DIR}/../DbManager.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/DbMigrator.cpp ${CMAKE_CURRENT_LIST_DIR}/../private/DbMigrator.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/DbSql.cpp ${CMAKE_CURRENT_LIST_DIR}/../private/DbSql.h
  ${CMAKE_CURRENT_LIST_DIR}/../private/DbStoryStore.cpp ${CMAKE_CURRENT_LIST_DIR}/../private/DbStoryStore.h)
target_link_libraries(morvel PUBLIC Qt5::Sql)
