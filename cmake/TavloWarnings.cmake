# Warnings are errors in the program's own sources: every target defined in
# the given source folders (and their sub-folders) gets -Werror. Tests, tools
# and third-party code keep warnings as warnings.
function(tavlo_warnings_as_errors)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      # The window's tests are added from below src/gui but live in tests/.
      get_target_property(source_dir ${target} SOURCE_DIR)
      if(source_dir MATCHES "/tests(/|$)")
        continue()
      endif()
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      tavlo_warnings_as_errors(${subdirs})
    endif()
  endforeach()
endfunction()
