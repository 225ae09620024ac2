# The files bv_world_art writes, relative to its output folders; the asset table and the
# resource folder are made from these lists (the generator's test checks they agree).
# BV_WORLD_PACK_DIR holds the pages' part (worlds/, worlds-sounds/).
set(BV_WORLD_PACK_DIR ${CMAKE_BINARY_DIR}/world_pack)
set(bv_page_clips
  p-elab-a p-elab-b p-loeb-a p-loeb-b p-haigutab-a p-haigutab-b p-tukub-a p-tukub-b p-kaib-a
  p-rahul-a p-rahul-b p-kuulatab-a p-kuulatab-b p-valvab-a p-valvab-b pair-haigutus
  p-saputab-a p-saputab-b p-tants-a p-tants-b
  p-taastus-a p-taastus-b pair-raputavad p-elevil-b p-sugamine-a p-sugamine-b p-vaatab-a p-vaatab-b)
set(bv_garden_clips p-haigutab-a pair-haigutus p-saputab-b)
set(bv_engine_clips
  elab kuulatab nihkubParemale nihkubVasakule sitSleepIn sitSleep sitWake sugamine valvab loeb
  tukub rahul haigutab tants hiirUle)
set(bv_pair_clips haigutus raputavad)

set(BV_WORLD_PACK_FILES
  worlds/revazeru-maailm/manifest.json worlds/revazeru-maailm/sounds.json
  worlds/revazeru-maailm/still.png worlds/revazeru-maailm/backdrop.webp)
foreach(name IN LISTS bv_page_clips)
  list(APPEND BV_WORLD_PACK_FILES worlds/revazeru-maailm/${name}.webp worlds/revazeru-maailm/sounds/${name}.m4a)
endforeach()
foreach(name backdrop lamp lamp-lit fern perch-front ${bv_garden_clips})
  list(APPEND BV_WORLD_PACK_FILES worlds/revazeru-maailm/talveaed/${name}.webp)
endforeach()
set(BV_WORLD_SPRITE_FILES paar/sprite.json)
foreach(name IN LISTS bv_pair_clips)
  list(APPEND BV_WORLD_SPRITE_FILES paar/${name}.webm)
endforeach()
foreach(bird isane emane)
  list(APPEND BV_WORLD_SPRITE_FILES ${bird}/sprite.json ${bird}/engine.json)
  foreach(name IN LISTS bv_engine_clips)
    list(APPEND BV_WORLD_PACK_FILES worlds-sounds/${bird}/${name}.m4a)
    list(APPEND BV_WORLD_SPRITE_FILES ${bird}/${name}.webm)
  endforeach()
endforeach()
