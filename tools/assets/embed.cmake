# bv_embed_assets(<target> SYMBOL <ns::name> ROOT <folder> FILES <relative files...>
#                 [PAGES </page.html...>] [INLINE_SCRIPTS <files...>] [GENERATOR <exe>])
# Makes a static library holding one asset table constant, generated from the files
# into the build folder; the table is made again whenever a listed file changes.
function(bv_embed_assets target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SYMBOL;ROOT;GENERATOR" "FILES;PAGES;INLINE_SCRIPTS")
  if(NOT arg_GENERATOR)
    set(arg_GENERATOR bv_asset_gen)
  endif()
  set(source_root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../..")
  cmake_path(NORMAL_PATH source_root)
  set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  set(out_bin "${CMAKE_CURRENT_BINARY_DIR}/${target}.bin")

  set(inputs "")
  foreach(file IN LISTS arg_FILES)
    list(APPEND inputs "${arg_ROOT}/${file}")
  endforeach()
  set(extra_args "")
  foreach(page IN LISTS arg_PAGES)
    list(APPEND extra_args --page ${page})
  endforeach()
  foreach(script IN LISTS arg_INLINE_SCRIPTS)
    list(APPEND extra_args --inline-script ${script})
  endforeach()
  list(LENGTH arg_FILES count)

  add_custom_command(
    OUTPUT ${out_cpp} ${out_bin}
    COMMAND ${arg_GENERATOR} --root ${arg_ROOT} --symbol ${arg_SYMBOL}
            --out-cpp ${out_cpp} --out-bin ${out_bin} ${extra_args} ${arg_FILES}
    DEPENDS ${arg_GENERATOR} ${inputs} ${arg_INLINE_SCRIPTS}
    COMMENT "Embedding ${count} front-end files as ${arg_SYMBOL}"
    VERBATIM)
  # The source names the streams' digest, but the object also reads the blob itself.
  set_source_files_properties(${out_cpp} PROPERTIES OBJECT_DEPENDS ${out_bin})
  add_library(${target} STATIC ${out_cpp})
  target_include_directories(${target} PRIVATE ${source_root} ${source_root}/src)
  if(TARGET bv::warnings)
    target_link_libraries(${target} PRIVATE bv::warnings)
  endif()
endfunction()

# bv_stage_frontend(<folder> <files-var> [EXTRA_FROM <folder> EXTRA <files...>])
# Stages what a page build embeds into one folder, copied at build time: the front end's
# files, the generated parrot world (worlds/, worlds-sounds/) and any extra files (a test
# page). Sets <files-var> to the staged files, relative to <folder>, for bv_embed_assets.
function(bv_stage_frontend stage files_var)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "EXTRA_FROM" "EXTRA")
  set(source_root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../..")
  cmake_path(NORMAL_PATH source_root)
  include(${source_root}/frontend/assets.cmake)
  include(${source_root}/tools/sprites/world_pack.cmake)
  set(froms "")
  foreach(file IN LISTS BV_FRONTEND_FILES)
    list(APPEND froms "${source_root}/frontend|${file}")
  endforeach()
  foreach(file IN LISTS BV_WORLD_PACK_FILES)
    list(APPEND froms "${BV_WORLD_PACK_DIR}|${file}")
  endforeach()
  foreach(file IN LISTS arg_EXTRA)
    list(APPEND froms "${arg_EXTRA_FROM}|${file}")
  endforeach()
  set(staged "")
  foreach(pair IN LISTS froms)
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} from_dir)
    math(EXPR rest "${bar} + 1")
    string(SUBSTRING "${pair}" ${rest} -1 file)
    add_custom_command(OUTPUT ${stage}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${from_dir}/${file} ${stage}/${file}
      DEPENDS ${from_dir}/${file} VERBATIM)
    list(APPEND staged ${file})
  endforeach()
  set(${files_var} ${staged} PARENT_SCOPE)
endfunction()
