# ostrel_add_module(<name> [OUTPUT_DIR <dir>] SOURCES <files...> [LIBS <targets...>]
#                   [CONFIG_SOURCES <files...>]
#                   [DIALOG_SOURCES <files...>] [DIALOG_LIBS <targets...>])
# Builds <name>.kvd: the helper units and the shared text library linked in, and
# exactly the four interface functions exported. Installed modules go to
# Plugins/ of the program folder; test modules pass their own OUTPUT_DIR.
#
# CONFIG_SOURCES, the module's settings file, become the static library
# ostrel_<name>_config (over LIBS, no Qt), linked by the module and its dialog.
#
# With DIALOG_SOURCES, the configuration dialog becomes <name>.dialog.so in the
# same folder, exporting ShowModuleDialog only. The module's ShowConfig loads it
# when asked (ShowDialogLibrary), so the module itself links no Qt and loading
# it for a server run maps none of Qt's libraries.
function(ostrel_add_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR" "SOURCES;LIBS;CONFIG_SOURCES;DIALOG_SOURCES;DIALOG_LIBS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${OSTREL_PLUGINS_DIR})
  endif()
  set(config "")
  if(M_CONFIG_SOURCES)
    set(config ostrel_${name}_config)
    ostrel_layer(${config} SOURCES ${M_CONFIG_SOURCES} DEPS ostrel_tools ostrel_moduleapi ${M_LIBS})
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
  target_link_libraries(${name} PRIVATE ostrel_tools ostrel_moduleapi ${config} ${M_LIBS})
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
  target_link_libraries(${name}_dialog PRIVATE ostrel_tools ostrel_moduleapi ostrel_dialoglibrary ${config} ${M_DIALOG_LIBS})
  # Whoever builds the module gets its dialog too.
  add_dependencies(${name} ${name}_dialog)
endfunction()
