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
  target_link_libraries(${name} PRIVATE ostrel_tools ostreltext ${M_LIBS})
endfunction()

# ostrel_glob_library(<target> <deps...>): a static library of every .cpp in the
# current folder (not its subfolders), linked to <deps>. Skipped while empty.
function(ostrel_glob_library target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()
