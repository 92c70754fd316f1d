# The web build's libraries: the static wasm builds of scripts/web-libs,
# passed to the linker as files (emscripten's own ports, which -sUSE_SDL=2
# or -lSDL2_mixer would pull in, are fetched from the network). The targets
# carry the names of the native ones, so the shared targets link the same.
set(PIMKO_WEB_LIBS "" CACHE PATH "Folder of the wasm libraries, as scripts/web-libs prints it")
if(NOT EXISTS "${PIMKO_WEB_LIBS}/.complete")
  message(FATAL_ERROR "PIMKO_WEB_LIBS (${PIMKO_WEB_LIBS}) is not a folder built by scripts/web-libs")
endif()
set(_web_lib ${PIMKO_WEB_LIBS}/lib)

# Plain (not imported) interface targets: their folders come as -I, ahead of
# the SDL 1 headers in emscripten's own system folders.
add_library(pimko_web_sdl INTERFACE)
target_include_directories(pimko_web_sdl INTERFACE ${PIMKO_WEB_LIBS}/include/SDL2 ${PIMKO_WEB_LIBS}/include)
target_link_libraries(pimko_web_sdl INTERFACE
  ${_web_lib}/libSDL2_image.a ${_web_lib}/libSDL2_ttf.a ${_web_lib}/libSDL2_mixer.a
  ${_web_lib}/libharfbuzz.a ${_web_lib}/libfreetype.a ${_web_lib}/libSDL2.a)
add_library(PkgConfig::SDL2 ALIAS pimko_web_sdl)

add_library(pimko_web_box2d INTERFACE)
target_include_directories(pimko_web_box2d INTERFACE ${PIMKO_WEB_LIBS}/include)
target_link_libraries(pimko_web_box2d INTERFACE ${_web_lib}/libbox2d.a)
add_library(box2d::box2d ALIAS pimko_web_box2d)

# nlohmann-json is headers only: the system's, seen through a folder of
# their own (the rest of /usr/include is for the machine, not for wasm).
find_path(PIMKO_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
file(CREATE_LINK ${PIMKO_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
add_library(pimko_web_json INTERFACE)
target_include_directories(pimko_web_json INTERFACE ${CMAKE_BINARY_DIR}/json-include)
add_library(nlohmann_json::nlohmann_json ALIAS pimko_web_json)

# The store catches JSON errors.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
