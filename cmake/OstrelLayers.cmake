# ostrel_layer(<target> SOURCES <files...> [DEPS <targets...>]): one layer of the
# program as a static library. Every layer waits for the layer check, so an
# include that points up a layer fails the build before anything compiles.
function(ostrel_layer target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  add_dependencies(${target} ostrel_layer_check)
endfunction()

# The Qt Widgets header names, so the check knows <QWidget> from <QString>.
get_target_property(_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
set(OSTREL_QT_WIDGETS_DIR "")
foreach(dir ${_widgets_dirs})
  if(dir MATCHES "QtWidgets$")
    set(OSTREL_QT_WIDGETS_DIR ${dir})
  endif()
endforeach()

add_custom_target(ostrel_layer_check ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWIDGETS_DIR=${OSTREL_QT_WIDGETS_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking the layers' includes"
  VERBATIM)
