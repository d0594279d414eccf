# Reads the sources under ROOT and fails on an include that goes against the
# direction of the layers:
#   - nothing in platform/ includes game/, app/, tools/ or tests/;
#   - game/ and app/ include nothing of tools/ or tests/;
#   - the game and the tools know no host of a window: only the programs'
#     entries (app/main.cpp, app/web/main.cpp) include platform/sdl_* or
#     platform/web_*;
#   - only the SDL host (platform/sdl_*) includes SDL, besides the tests,
#     which drive and check SDL itself (a virtual joystick, events, key
#     names), and the minimal SDL program the measurements set beside it;
#   - nothing includes a system font library: all text is drawn in the
#     game's own built-in font.
# Usage: cmake -DROOT=<source tree> -P check_layers.cmake
if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT is not set")
endif()

set(files)
foreach(dir app game platform tools fuzz bench tests)
  file(GLOB_RECURSE found ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()
# Small trees that break the rules on purpose, for this check's own test.
list(FILTER files EXCLUDE REGEX "^${ROOT}/tests/fixtures/")
list(SORT files)

set(wrong 0)
set(checked 0)
foreach(file ${files})
  file(RELATIVE_PATH rel ${ROOT} ${file})
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*" "\\1" header "${line}")
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" name "${header}")
    set(bad FALSE)
    if(rel MATCHES "^platform/" AND name MATCHES "^(game|app|tools|tests)/")
      set(bad TRUE)
    elseif(rel MATCHES "^(game|app)/" AND name MATCHES "^(tools|tests)/")
      set(bad TRUE)
    elseif(rel MATCHES "^(game|app|tools)/" AND NOT rel MATCHES "^app/(web/)?main\\.cpp$"
           AND name MATCHES "^platform/(sdl|web)_")
      set(bad TRUE)
    elseif(NOT rel MATCHES "^(platform/sdl_|tests/|bench/reference/)" AND
           name MATCHES "^(SDL2?/|SDL[_.])")
      set(bad TRUE)
    elseif(name MATCHES "^(fontconfig/|SDL2?/SDL_ttf|SDL_ttf|ft2build)")
      set(bad TRUE)
    endif()
    if(bad)
      message("${rel} includes ${header}")
      math(EXPR wrong "${wrong} + 1")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources found under ${ROOT}")
endif()
if(wrong GREATER 0)
  message(FATAL_ERROR "check_layers: ${wrong} include(s) against the layers")
endif()
message("check_layers: ${checked} files keep to the layers")
