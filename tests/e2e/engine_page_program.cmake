include_guard(GLOBAL)

# bv_engine_page_program(<program> <main.cpp> PAGE_FROM <folder> PAGE <page.html> FILES <files...>)
# The real program with a test page staged and embedded beside the front end's files, built
# into the program folder next to the engine library it loads. The staged folder is named
# after the program without its "brimvane_" prefix.
function(bv_engine_page_program program main)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PAGE_FROM;PAGE" "FILES")
  string(REGEX REPLACE "^brimvane_" "" short ${program})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${short}_frontend)
  bv_stage_frontend(${stage} files EXTRA_FROM ${arg_PAGE_FROM} EXTRA ${arg_PAGE} ${arg_FILES})
  bv_embed_assets(${program}_assets
    SYMBOL bv::kEmbeddedAssets
    ROOT ${stage}
    FILES ${files}
    PAGES /index.html /strip.html /${arg_PAGE}
    INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
  target_link_libraries(${program}_assets PUBLIC bv::config)
  add_dependencies(${program}_assets bv_world_pack)

  add_executable(${program} ${main})
  target_link_libraries(${program} PRIVATE bv::app_desktop ${program}_assets bv::warnings)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
  add_dependencies(${program} zephrane)
endfunction()
