# ostrel_add_module(<name> [OUTPUT_DIR <dir>] SOURCES <files...> [LIBS <targets...>])
# Builds <name>.kvd: the helper unit and the shared text library linked in, and
# exactly the four interface functions exported. Installed modules go to
# Plugins/ of the program folder; test modules pass their own OUTPUT_DIR.
function(ostrel_add_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${OSTREL_PLUGINS_DIR})
  endif()
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".kvd"
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN/..;$ORIGIN;${OSTREL_DIR}"
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/modulehost/module.map)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/modulehost/module.map -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ostrel_tools ostrel_plugindef ${M_LIBS})
  add_dependencies(${name} ostrel_layer_check)
endfunction()
