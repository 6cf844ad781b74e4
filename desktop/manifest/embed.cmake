# ambrel_embed_files(<target> FUNCTION <name> DIST <folder> [HASH <script>...] [TEXT <name>=<file>...]
#                    [DEPENDS <file>...])
# A static library defining `const EmbeddedTable& ambrel::manifest::<name>()` from whatever files <folder>
# holds when the library is built; DEPENDS names the outputs of the step that fills <folder>, if one does.
function(ambrel_embed_files target)
  cmake_parse_arguments(EMBED "" "FUNCTION;DIST" "HASH;TEXT;DEPENDS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${EMBED_FUNCTION}.cpp)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${EMBED_FUNCTION}.bin)
  set(arguments --name ${EMBED_FUNCTION} --dist ${EMBED_DIST} --source ${source} --blob ${blob})
  set(inputs)
  foreach(script IN LISTS EMBED_HASH)
    list(APPEND arguments --hash ${script})
    list(APPEND inputs ${script})
  endforeach()
  foreach(text IN LISTS EMBED_TEXT)
    list(APPEND arguments --text ${text})
    string(REGEX REPLACE "^[^=]*=" "" file ${text})
    list(APPEND inputs ${file})
  endforeach()
  # A folder that a build step writes is stood for by that step's outputs (DEPENDS): its files are known only once
  # the step has run, and a glob taken before it would name files the step removes. A folder kept in the source
  # tree is globbed.
  set(dist_files)
  if(NOT EMBED_DEPENDS)
    file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${EMBED_DIST}/*)
  endif()
  add_custom_command(
    OUTPUT ${source} ${blob}
    COMMAND embed_web_files ${arguments}
    DEPENDS embed_web_files ${inputs} ${dist_files} ${EMBED_DEPENDS}
    COMMENT "Embedding ${EMBED_DIST}"
    VERBATIM)
  add_library(${target} STATIC ${source})
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${blob})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/desktop/manifest)
endfunction()
