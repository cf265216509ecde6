# The shipped program: the linked program plus its tail (blank Word and Excel
# documents, skin pack, help document) located by the slot table.

include(${CMAKE_CURRENT_LIST_DIR}/TavloSlotTable.cmake)

# The build tool that draws the skins, writes the help document and appends
# the tail. The help document is written with the test document builder until
# tdk can assemble documents itself.
function(tavlo_add_ship_tool)
  if(TARGET tavlo_ship)
    return()
  endif()
  add_executable(tavlo_ship
    ${PROJECT_SOURCE_DIR}/cmake/tools/tavlo_ship.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/document_builder.cpp)
  target_include_directories(tavlo_ship PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tavlo_ship PRIVATE tavlo_core)
endfunction()

# Appends the tail to `target` after every link (a stamp file remembers the
# last run). The help document is also written to `help_out` when given.
function(tavlo_ship_program target)
  cmake_parse_arguments(SHIP "" "HELP_OUT" "" ${ARGN})
  tavlo_add_ship_tool()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.shipped)
  set(help_args)
  if(SHIP_HELP_OUT)
    set(help_args --help-out ${SHIP_HELP_OUT})
  endif()
  set(res ${PROJECT_SOURCE_DIR}/resources)
  add_custom_command(OUTPUT ${stamp}
    COMMAND tavlo_ship $<TARGET_FILE:${target}>
      --word ${res}/blobs/blank.doc --excel ${res}/blobs/blank.xls --help ${res}/help/help.txt ${help_args}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target} tavlo_ship ${res}/blobs/blank.doc ${res}/blobs/blank.xls ${res}/help/help.txt
    COMMENT "Appending the shipped data to ${target}"
    VERBATIM)
  add_custom_target(${target}_shipped ALL DEPENDS ${stamp})
endfunction()
