# Every front-end file the program embeds, relative to this folder. The asset table
# is generated from this list and made again when one of these files changes.
set(BV_FRONTEND_FILES
  app.css
  bridge.js
  index.html
  main.js
  strip.html
  strip.js)
