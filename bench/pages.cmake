# The panel page's main-view render in headless Chromium, child patching beside a
# full rewrite: `cmake --build build --target bench_pages` (needs scripts/setup.sh's npm ci).
find_program(BV_BENCH_NODE node)
if(BV_BENCH_NODE AND TARGET pages_asset_server)
  add_custom_target(bench_pages
    COMMAND ${CMAKE_COMMAND} -E env
      "BV_NPM_DIR=${CMAKE_SOURCE_DIR}/tests/frontend"
      "BV_ASSET_SERVER=$<TARGET_FILE:pages_asset_server>"
      "BV_GOLDEN=${CMAKE_SOURCE_DIR}/tests/refresh/golden/ui_state.json"
      "BV_ARTEFACTS=${CMAKE_BINARY_DIR}/bench/pages"
      ${BV_BENCH_NODE} ${CMAKE_CURRENT_LIST_DIR}/pages/render_bench.mjs
    DEPENDS pages_asset_server
    USES_TERMINAL)
endif()

# CPU of the panel page in WebKitGTK over 60 s, the page-played scene beside the scene
# switched off, in one run: `cmake --build build --target bench_pages_scene`.
if(TARGET bv_windows_e2e)
  add_custom_target(bench_pages_scene
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/pages/scene_cpu.py $<TARGET_FILE:bv_windows_e2e> 60
    DEPENDS bv_windows_e2e
    USES_TERMINAL)
endif()
