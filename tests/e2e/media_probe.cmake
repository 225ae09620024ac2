# The scene's media read back in the real program's web view: the probe page and its
# generated media (a lossy WebP sheet with an alpha band, an AAC chirp) are staged with
# the front end and embedded together.
find_program(BV_PROBE_FFMPEG ffmpeg REQUIRED)
find_program(BV_PROBE_NODE node REQUIRED)
set(media_probe_src ${CMAKE_CURRENT_BINARY_DIR}/media_probe_src)
set(media_probe_media ${CMAKE_CURRENT_BINARY_DIR}/media_probe_media/probe)
add_custom_command(OUTPUT ${media_probe_src}/band.png ${media_probe_src}/chirp.wav
  COMMAND ${BV_PROBE_NODE} ${CMAKE_CURRENT_LIST_DIR}/media_probe/make_media.mjs ${media_probe_src}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/media_probe/make_media.mjs ${CMAKE_SOURCE_DIR}/tests/frontend/world_pack_fixture.js
  VERBATIM)
add_custom_command(OUTPUT ${media_probe_media}/band.webp ${media_probe_media}/chirp.m4a
  COMMAND ${CMAKE_COMMAND} -E make_directory ${media_probe_media}
  COMMAND ${BV_PROBE_FFMPEG} -loglevel error -y -i ${media_probe_src}/band.png -c:v libwebp -pix_fmt yuva420p
          -lossless 0 -q:v 80 ${media_probe_media}/band.webp
  COMMAND ${BV_PROBE_FFMPEG} -loglevel error -y -i ${media_probe_src}/chirp.wav -c:a aac -b:a 96k ${media_probe_media}/chirp.m4a
  DEPENDS ${media_probe_src}/band.png ${media_probe_src}/chirp.wav
  VERBATIM)
set(media_probe_stage ${CMAKE_CURRENT_BINARY_DIR}/media_probe_frontend)
bv_stage_frontend(${media_probe_stage} media_probe_files EXTRA_FROM ${CMAKE_CURRENT_LIST_DIR}/media_probe EXTRA probe.html probe.js)
foreach(file band.webp chirp.m4a)
  add_custom_command(OUTPUT ${media_probe_stage}/probe/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${media_probe_media}/${file} ${media_probe_stage}/probe/${file}
    DEPENDS ${media_probe_media}/${file} VERBATIM)
  list(APPEND media_probe_files probe/${file})
endforeach()
bv_embed_assets(brimvane_media_probe_assets
  SYMBOL bv::kEmbeddedAssets
  ROOT ${media_probe_stage}
  FILES ${media_probe_files}
  PAGES /index.html /strip.html /probe.html
  INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
target_link_libraries(brimvane_media_probe_assets PUBLIC bv::config)
add_dependencies(brimvane_media_probe_assets bv_world_pack)
add_executable(brimvane_media_probe ${CMAKE_CURRENT_LIST_DIR}/media_probe/media_probe_main.cpp)
target_link_libraries(brimvane_media_probe PRIVATE bv::app_desktop brimvane_media_probe_assets bv::warnings)
add_test(NAME media_probe_e2e
  COMMAND xvfb-run -a -n 209 -s "-screen 0 1280x800x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/media_probe/media_probe_e2e.py $<TARGET_FILE:brimvane_media_probe>
          ${CMAKE_CURRENT_BINARY_DIR}/media-probe.png)
set_tests_properties(media_probe_e2e PROPERTIES LABELS e2e TIMEOUT 180)
