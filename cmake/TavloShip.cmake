# The shipped program: the linked program plus its tail (blank Word and Excel
# documents, skin pack, help document) located by the slot table.

include(${CMAKE_CURRENT_LIST_DIR}/TavloSlotTable.cmake)

# The build tool that draws the skins and appends the tail.
function(tavlo_add_ship_tool)
  if(TARGET tavlo_ship)
    return()
  endif()
  add_executable(tavlo_ship ${PROJECT_SOURCE_DIR}/cmake/tools/tavlo_ship.cpp)
  target_link_libraries(tavlo_ship PRIVATE tavlo_core)
endfunction()

# The help document "Tavlo文书帮助.tdk", written with tdk from the Chinese
# source in resources/help: tavlo_help_pages cuts the source into pages and
# TavloHelp.cmake adds them with tdk new, add, rename and set. Sets
# TAVLO_HELP_DOCUMENT in the caller's scope.
function(tavlo_add_help_document)
  set(help ${CMAKE_BINARY_DIR}/help/Tavlo文书帮助.tdk)
  set(TAVLO_HELP_DOCUMENT ${help} PARENT_SCOPE)
  if(TARGET tavlo_help_document)
    return()
  endif()
  add_executable(tavlo_help_pages ${PROJECT_SOURCE_DIR}/cmake/tools/tavlo_help_pages.cpp)
  target_link_libraries(tavlo_help_pages PRIVATE tavlo_core)
  set(source ${PROJECT_SOURCE_DIR}/resources/help/help.txt)
  set(pages ${CMAKE_BINARY_DIR}/help/pages)
  add_custom_command(OUTPUT ${help}
    COMMAND tavlo_help_pages ${source} ${pages}
    COMMAND ${CMAKE_COMMAND} -DTDK=$<TARGET_FILE:tdk> -DPAGES=${pages} -DOUT=${help}
      -P ${PROJECT_SOURCE_DIR}/cmake/TavloHelp.cmake
    DEPENDS tdk tavlo_help_pages ${source} ${PROJECT_SOURCE_DIR}/cmake/TavloHelp.cmake
    COMMENT "Writing the help document with tdk"
    VERBATIM)
  add_custom_target(tavlo_help_document DEPENDS ${help})
endfunction()

# Appends the tail to `target` after every link (a stamp file remembers the
# last run). The help document is also copied to `help_out` when given.
function(tavlo_ship_program target)
  cmake_parse_arguments(SHIP "" "HELP_OUT" "" ${ARGN})
  tavlo_add_ship_tool()
  tavlo_add_help_document()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.shipped)
  set(help_args)
  if(SHIP_HELP_OUT)
    set(help_args --help-out ${SHIP_HELP_OUT})
  endif()
  set(res ${PROJECT_SOURCE_DIR}/resources)
  add_custom_command(OUTPUT ${stamp}
    COMMAND tavlo_ship $<TARGET_FILE:${target}>
      --word ${res}/blobs/blank.doc --excel ${res}/blobs/blank.xls --help ${TAVLO_HELP_DOCUMENT} ${help_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target} tavlo_ship tavlo_help_document ${TAVLO_HELP_DOCUMENT}
      ${res}/blobs/blank.doc ${res}/blobs/blank.xls
    COMMENT "Appending the shipped data to ${target}"
    VERBATIM)
  add_custom_target(${target}_shipped ALL DEPENDS ${stamp})
endfunction()
