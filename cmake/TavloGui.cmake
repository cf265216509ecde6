# The shapes every folder of the desktop program repeats: a feature library,
# its window tests, and the window benchmarks.

# A feature library from the .cpp files of the calling folder. With HAVE, it
# is linked into the editor, which then compiles with that definition.
#   tavlo_gui_feature(tavlo_transfer HAVE TAVLO_HAVE_TRANSFER LIBS tavlo_app ...)
function(tavlo_gui_feature target)
  cmake_parse_arguments(F "" "HAVE" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${F_LIBS})
  if(F_HAVE AND TARGET tavlo)
    target_link_libraries(tavlo PRIVATE ${target})
    target_compile_definitions(tavlo PRIVATE ${F_HAVE})
  endif()
endfunction()

# The window tests of tests/gui/<folder> for each folder named, added from the
# calling folder: Qt's imported targets are only visible below src/gui. These
# folders are configured before the top level enables testing, so testing is
# enabled here and ctest is pointed at this folder from its parent; without
# that no CTestTestfile is written and ctest never sees the tests.
macro(tavlo_gui_test_folders)
  if(TAVLO_BUILD_TESTS)
    enable_testing()
    foreach(_tavlo_folder ${ARGN})
      add_subdirectory(${PROJECT_SOURCE_DIR}/tests/gui/${_tavlo_folder}
                       ${CMAKE_CURRENT_BINARY_DIR}/${_tavlo_folder}_tests)
    endforeach()
    get_filename_component(_tavlo_gui_bin ${CMAKE_CURRENT_BINARY_DIR} DIRECTORY)
    get_filename_component(_tavlo_gui_part ${CMAKE_CURRENT_BINARY_DIR} NAME)
    file(APPEND ${_tavlo_gui_bin}/CTestTestfile.cmake "subdirs(\"${_tavlo_gui_part}\")\n")
  endif()
endmacro()

# A window-test program from the *_test.cpp files of the calling folder, with
# the shared test main and support, run offscreen by ctest with label gui.
#   tavlo_gui_test_program(tavlo_gui_ebook_tests LIBS tavlo_ebook_ui [SOURCES ...])
function(tavlo_gui_test_program target)
  cmake_parse_arguments(T "" "" "LIBS;SOURCES" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test Gui)
  find_package(GTest REQUIRED)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${target} ${_tests} ${T_SOURCES}
    ${PROJECT_SOURCE_DIR}/tests/gui/shell/gui_test_main.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/document_builder.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/test_support.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/gui/shell)
  target_link_libraries(${target} PRIVATE ${T_LIBS} Qt6::Test GTest::gtest)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LANG=C.UTF-8")
endfunction()

# A window benchmark bench/gui/<name>.cpp, when benchmarks and tests are built.
#   tavlo_gui_bench(bench_gui_select LIBS tavlo_app)
function(tavlo_gui_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(NOT (TAVLO_BUILD_BENCH AND TAVLO_BUILD_TESTS))
    return()
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/bench/gui/${name}.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/document_builder.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/gui)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
