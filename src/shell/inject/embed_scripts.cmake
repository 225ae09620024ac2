# cmake -DOUT=<file.cpp> -DSYMBOLS=<a,b> -DFILES=<a.js,b.js> -P embed_scripts.cmake
# Writes a source file defining each bv::<symbol> (a std::string_view declared in
# shell/bridge_script.hpp) as the exact bytes of its script file.
string(REPLACE "," ";" symbols "${SYMBOLS}")
string(REPLACE "," ";" files "${FILES}")
list(LENGTH symbols count)
list(LENGTH files file_count)
if(NOT count EQUAL file_count OR count EQUAL 0)
  message(FATAL_ERROR "embed_scripts: SYMBOLS and FILES must name the same number of items")
endif()

set(text "// Generated from the page scripts in src/shell/inject/; do not edit.\n")
string(APPEND text "#include \"shell/bridge_script.hpp\"\n\nnamespace bv {\n")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET symbols ${i} symbol)
  list(GET files ${i} file)
  file(SIZE "${file}" size)
  file(READ "${file}" hex HEX)
  # Every byte as a hex escape, so no byte of the script can end or bend the literal;
  # 24 bytes to a line.
  string(REPEAT "[0-9a-f]" 48 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n    \"" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND text "\nconst std::string_view ${symbol}{\n    \"${escaped}\",\n    ${size}};\n")
endforeach()
string(APPEND text "\n}  // namespace bv\n")

file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
