# ostrel_add_module(<name> [OUTPUT_DIR <dir>] SOURCES <files...> [LIBS <targets...>]
#                   [DIALOG_SOURCES <files...>] [DIALOG_LIBS <targets...>])
# Builds <name>.kvd: the helper units and the shared text library linked in, and
# exactly the four interface functions exported. Installed modules go to
# Plugins/ of the program folder; test modules pass their own OUTPUT_DIR.
#
# With DIALOG_SOURCES, the configuration dialog becomes <name>.dialog.so in the
# same folder, exporting ShowModuleDialog only. The module's ShowConfig loads it
# when asked (ShowDialogLibrary), so the module itself links no Qt and loading
# it for a server run maps none of Qt's libraries.
function(ostrel_add_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR" "SOURCES;LIBS;DIALOG_SOURCES;DIALOG_LIBS" ${ARGN})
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
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/moduleapi/module.map)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/moduleapi/module.map -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ostrel_tools ostrel_moduleapi ${M_LIBS})
  add_dependencies(${name} ostrel_layer_check)
  if(NOT M_DIALOG_SOURCES)
    return()
  endif()
  target_link_libraries(${name} PRIVATE ostrel_dialoglibrary)

  add_library(${name}_dialog MODULE ${M_DIALOG_SOURCES})
  set_target_properties(${name}_dialog PROPERTIES
    PREFIX "" OUTPUT_NAME "${name}.dialog" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN/..;$ORIGIN;${OSTREL_DIR}"
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/moduleapi/dialog.map)
  target_link_options(${name}_dialog PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/moduleapi/dialog.map -Wl,--no-undefined)
  target_link_libraries(${name}_dialog PRIVATE ostrel_tools ostrel_moduleapi ostrel_dialoglibrary ${M_DIALOG_LIBS})
  add_dependencies(${name}_dialog ostrel_layer_check)
  # Whoever builds the module gets its dialog too.
  add_dependencies(${name} ${name}_dialog)
endfunction()
