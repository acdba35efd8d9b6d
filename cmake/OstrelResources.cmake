# ostrel_embed_resources(<target> NAME <resource-name> FILE <path> [NAME ... FILE ...])
# Embeds the named files into <target>: LoadHtmlResource(name) in that binary finds
# them, and only there, since every binary carries its own table.
function(ostrel_embed_resources target)
  set(pairs ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(names "")
  set(files "")
  list(LENGTH pairs n)
  set(i 0)
  while(i LESS n)
    list(GET pairs ${i} kw1)
    math(EXPR j "${i} + 1")
    list(GET pairs ${j} name)
    math(EXPR k "${i} + 2")
    list(GET pairs ${k} kw2)
    math(EXPR l "${i} + 3")
    list(GET pairs ${l} file)
    if(NOT kw1 STREQUAL "NAME" OR NOT kw2 STREQUAL "FILE")
      message(FATAL_ERROR "ostrel_embed_resources: expected NAME <n> FILE <f> pairs")
    endif()
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND names ${name})
    list(APPEND files ${file})
    math(EXPR i "${i} + 4")
  endwhile()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DNAMES=${names}" "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Copies a folder tree into the program folder whenever its files change.
function(ostrel_copy_tree src dst target)
  if(NOT EXISTS ${src})
    return()
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
  set(outs "")
  foreach(f ${files})
    file(RELATIVE_PATH rel ${src} ${f})
    add_custom_command(OUTPUT ${dst}/${rel}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${dst}/${rel}
      DEPENDS ${f})
    list(APPEND outs ${dst}/${rel})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outs})
endfunction()

# ostrel_embed_header(<target> <header> NAME <name> FILE <path> [NAME ... FILE ...])
# Generates <header> (below the target's binary folder, which is added to its
# include path) with each file as ostrel_embedded::<name>. For resources of a
# static layer, which the program's own table cannot see before the program is
# linked.
function(ostrel_embed_header target header)
  set(names "")
  set(files "")
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  set(i 0)
  while(i LESS n)
    math(EXPR j "${i} + 1")
    math(EXPR l "${i} + 3")
    list(GET pairs ${j} name)
    list(GET pairs ${l} file)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND names ${name})
    list(APPEND files ${file})
    math(EXPR i "${i} + 4")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${header})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DNAMES=${names}" "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedHeader.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedHeader.cmake
    COMMENT "Embedding ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()
