# Camera card monitoring, eject and naming.
target_link_libraries(morvel PUBLIC Varnesk::device-manager)
