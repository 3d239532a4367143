# The browser build's libraries: wasm builds of Debian's sources that scripts/build-web keeps in its
# library cache (SNOWLINE_WEB_LIBS, a folder for each library), as the same targets the desktop build
# finds on the system.
if(NOT SNOWLINE_WEB_LIBS)
  message(FATAL_ERROR "The browser build is made by scripts/build-web (SNOWLINE_WEB_LIBS is not set)")
endif()
set(web ${SNOWLINE_WEB_LIBS})

function(snowline_web_library name)
  cmake_parse_arguments(arg "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LIBS}"
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}" INTERFACE_LINK_OPTIONS "${arg_OPTIONS}")
endfunction()

snowline_web_library(PkgConfig::BULLET LIBS ${web}/bullet/lib/libbullet.a INCLUDES ${web}/bullet/include/bullet)
snowline_web_library(PkgConfig::SNDFILE LIBS ${web}/sndfile/lib/libsndfile.a INCLUDES ${web}/sndfile/include)
snowline_web_library(PkgConfig::VORBISFILE LIBS ${web}/vorbis/lib/libvorbisfile.a ${web}/vorbis/lib/libvorbis.a
  ${web}/vorbis/lib/libogg.a INCLUDES ${web}/vorbis/include)
snowline_web_library(PkgConfig::STB LIBS ${web}/headers/lib/libstb.a INCLUDES ${web}/headers/include/stb)
snowline_web_library(SQLite::SQLite3 LIBS ${web}/sqlite/lib/libsqlite3.a INCLUDES ${web}/sqlite/include)
snowline_web_library(nlohmann_json::nlohmann_json INCLUDES ${web}/headers/include)
snowline_web_library(Threads::Threads)
# The leaderboard's HTTP client uses the browser's fetch here, not cpp-httplib.
snowline_web_library(PkgConfig::HTTPLIB)
snowline_web_library(SDL2::SDL2 LIBS ${web}/sdl2/lib/libSDL2.a INCLUDES ${web}/sdl2/include/SDL2)
snowline_web_library(OpenGL::GL OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
snowline_web_library(OpenAL::OpenAL OPTIONS -lopenal)
# glm's and OpenAL's headers for every target.
include_directories(SYSTEM ${web}/headers/include)
# The course data is read with exceptions; libc++ 13 has coroutines only under their experimental name.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
