# Script mode: fails when a source includes a header of a layer above its own,
# or when a GUI-free layer includes a Qt Widgets header.
#
# Layers, bottom first: interfaces, core/tools, platform, the module interface
# (modulehost's PluginsDef.h, TText.h, ostrtext.h, ctrlModuleInfo.h), core,
# modulehost, eventlog, panel, update, then ui and app. Modules see the module
# interface, core/tools and their own folder (and modules/cgi, the CGI runner,
# which alone may start processes); their dialogs may use the link label. The
# dialogs are built into the modules' dialog libraries (<name>.dialog.so), the
# only module code that links Qt Widgets.

set(module_interface "moduleapi/")
set(bottom "interfaces/|tools/")
# The link label is the one window class the module dialogs share with the program.
set(link_label "ui/URLLabel\\.h")

# folder regex @ allowed include regex @ GUI-free (1/0)
set(rules
  "^interfaces/[^/]+$ @ ^(interfaces/) @ 1"
  "^tools/ @ ^(${bottom}) @ 1"
  "^platform/ @ ^(${bottom}|platform/) @ 1"
  "^moduleapi/ @ ^(${bottom}|${module_interface}) @ 1"
  "^core/[^/]+$ @ ^(${bottom}|platform/|core/|${module_interface}) @ 1"
  "^modulehost/ @ ^(${bottom}|platform/|${module_interface}|modulehost/) @ 1"
  "^eventlog/ @ ^(${bottom}|platform/|eventlog/) @ 1"
  "^panel/ @ ^(${bottom}|platform/|${module_interface}|core/|modulehost/|eventlog/|panel/) @ 1"
  "^update/ @ ^(${bottom}|platform/|panel/|update/) @ 1"
  "^modules/cgi/ctrlInterpreterDialog @ ^(${bottom}|${module_interface}|modules/cgi/|platform/ctrlProcess\\.h|${link_label}) @ 0"
  "^modules/cgi/ @ ^(${bottom}|${module_interface}|modules/cgi/|platform/ctrlProcess\\.h) @ 1"
  "^modules/[^/]+/[^/]*Dialog\\. @ ^(${bottom}|${module_interface}|modules/|${link_label}) @ 0"
  "^modules/ @ ^(${bottom}|${module_interface}|modules/) @ 1"
)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/interfaces/*.h ${SOURCE_DIR}/interfaces/*.cpp
  ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/moduleapi/*.h ${SOURCE_DIR}/moduleapi/*.cpp
  ${SOURCE_DIR}/modulehost/*.h ${SOURCE_DIR}/modulehost/*.cpp
  ${SOURCE_DIR}/eventlog/*.h ${SOURCE_DIR}/eventlog/*.cpp
  ${SOURCE_DIR}/panel/*.h ${SOURCE_DIR}/panel/*.cpp
  ${SOURCE_DIR}/update/*.h ${SOURCE_DIR}/update/*.cpp
  ${SOURCE_DIR}/modules/*.h ${SOURCE_DIR}/modules/*.cpp)

set(failures "")
foreach(src ${sources})
  set(allowed "")
  set(gui_free 0)
  foreach(rule ${rules})
    string(REGEX MATCH "^(.*) @ (.*) @ ([01])$" _ "${rule}")
    set(where ${CMAKE_MATCH_1})
    set(rule_allowed ${CMAKE_MATCH_2})
    set(rule_gui_free ${CMAKE_MATCH_3})
    if(src MATCHES "${where}")
      set(allowed ${rule_allowed})
      set(gui_free ${rule_gui_free})
      break()
    endif()
  endforeach()
  if(allowed STREQUAL "")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "/" AND NOT header MATCHES "${allowed}")
        list(APPEND failures "${src}: \"${header}\" belongs to a layer it may not use")
      endif()
    elseif(gui_free AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      string(REGEX REPLACE "^QtWidgets/" "" name "${header}")
      if(header MATCHES "^QtWidgets/" OR (WIDGETS_DIR AND name MATCHES "^Q" AND EXISTS "${WIDGETS_DIR}/${name}"))
        list(APPEND failures "${src}: <${header}> is a Qt Widgets header in a layer without windows")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layer check failed:\n  ${text}")
endif()
