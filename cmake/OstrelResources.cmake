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

# ostrel_embed_text(<target> <header> NAME <name> FILE <path> [NAME ... FILE ...])
# Generates <header>, named from the include root (panel/ctrlEventTemplates.h),
# below the target's binary folder, which joins the target's include path. It
# holds each text file as ostrel_embedded::<name>, with CR LF line ends: the
# templates go out that way on the wire and into exported files.
function(ostrel_embed_text target header)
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
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()
