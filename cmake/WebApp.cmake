# The web build of the game: pimko.js, pimko.wasm and pimko.data (our
# assets, preloaded at /assets, where the program looks beside itself),
# with the sounds as Ogg Vorbis.

# The sounds: synthesised by our synthesiser, built for this machine, then
# encoded; the WAVs stay out of the data.
find_program(PIMKO_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(PIMKO_OGGENC oggenc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
file(GLOB SYNTH_CPP CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/synth/*.cpp)
file(GLOB SYNTH_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/synth/*.h)
set(PIMKO_HOST_SYNTH ${CMAKE_BINARY_DIR}/host/pimko_synth)
add_custom_command(OUTPUT ${PIMKO_HOST_SYNTH}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${PIMKO_HOST_CXX} -std=c++20 -O2 -o ${PIMKO_HOST_SYNTH} ${SYNTH_CPP}
  DEPENDS ${SYNTH_CPP} ${SYNTH_HEADERS}
  COMMENT "Building the synthesiser for this machine")
set(PIMKO_WEB_SOUNDS_STAMP ${PIMKO_ASSETS}/sounds/.encoded)
add_custom_command(OUTPUT ${PIMKO_WEB_SOUNDS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/wav ${PIMKO_ASSETS}/sounds
  COMMAND ${PIMKO_HOST_SYNTH} ${CMAKE_BINARY_DIR}/wav
  COMMAND ${CMAKE_SOURCE_DIR}/tools/web/encode-sounds ${CMAKE_BINARY_DIR}/wav ${PIMKO_ASSETS}/sounds
  COMMAND ${CMAKE_COMMAND} -E touch ${PIMKO_WEB_SOUNDS_STAMP}
  DEPENDS ${PIMKO_HOST_SYNTH} ${CMAKE_SOURCE_DIR}/tools/web/encode-sounds
  COMMENT "Synthesising the sounds and encoding them as Ogg Vorbis")
add_custom_target(sounds ALL DEPENDS ${PIMKO_WEB_SOUNDS_STAMP})
add_dependencies(pimko sounds)

# The data is packed at link time: the link follows the assets.
file(GLOB_RECURSE PIMKO_WEB_ASSET_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/symbols/* ${CMAKE_SOURCE_DIR}/assets/icon/*)
set_property(TARGET pimko APPEND PROPERTY LINK_DEPENDS
  ${PIMKO_WEB_ASSET_SOURCES} ${PIMKO_WEB_SOUNDS_STAMP} ${PIMKO_FONT_SRC} ${PIMKO_LETTER_FONT_SRC}
  ${CMAKE_SOURCE_DIR}/tools/web/node-pre.js ${CMAKE_SOURCE_DIR}/tools/web/library-funcs.json)
target_link_options(pimko PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  # SDL's audio for the web calls these from JavaScript (a file: a '$' does
  # not survive CMake's quoting for Ninja).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/tools/web/library-funcs.json
  -lidbfs.js -lnodefs.js
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  --extern-pre-js ${CMAKE_SOURCE_DIR}/tools/web/node-pre.js
  --exclude-file "*/.*"
  --preload-file ${PIMKO_ASSETS}@/assets)

# The page's own start-up (the store's folder in IndexedDB), when there is one.
if(EXISTS ${CMAKE_SOURCE_DIR}/web/pre.js)
  target_link_options(pimko PRIVATE --pre-js ${CMAKE_SOURCE_DIR}/web/pre.js)
  set_property(TARGET pimko APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js)
endif()

# The page beside the game: index.html, the manifest, the icons drawn from
# our icon and the service worker with its list of files (web/assemble).
if(EXISTS ${CMAKE_SOURCE_DIR}/web/assemble)
  file(GLOB PIMKO_WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sw.js
    COMMAND ${CMAKE_SOURCE_DIR}/web/assemble ${CMAKE_BINARY_DIR}
    DEPENDS pimko ${PIMKO_WEB_PAGE} ${CMAKE_SOURCE_DIR}/assets/icon/pimko.svg ${CMAKE_SOURCE_DIR}/tools/icons/main.cpp
    COMMENT "Putting the page beside the game")
  add_custom_target(web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/sw.js)
endif()
