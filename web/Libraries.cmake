# The browser build's libraries: wasm builds of Debian's sources that scripts/build-web keeps in its
# library cache (SNOWLINE_WEB_PREFIX), as the same targets the desktop build finds on the system.
if(NOT SNOWLINE_WEB_PREFIX)
  message(FATAL_ERROR "The browser build is made by scripts/build-web (SNOWLINE_WEB_PREFIX is not set)")
endif()
set(web_lib ${SNOWLINE_WEB_PREFIX}/lib)
set(web_inc ${SNOWLINE_WEB_PREFIX}/include)

function(snowline_web_library name)
  cmake_parse_arguments(arg "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${arg_LIBS}"
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}" INTERFACE_LINK_OPTIONS "${arg_OPTIONS}")
endfunction()

snowline_web_library(PkgConfig::BULLET LIBS ${web_lib}/libbullet.a INCLUDES ${web_inc}/bullet)
snowline_web_library(PkgConfig::SNDFILE LIBS ${web_lib}/libsndfile.a INCLUDES ${web_inc})
snowline_web_library(PkgConfig::STB LIBS ${web_lib}/libstb.a INCLUDES ${web_inc}/stb)
snowline_web_library(SQLite::SQLite3 LIBS ${web_lib}/libsqlite3.a INCLUDES ${web_inc})
snowline_web_library(nlohmann_json::nlohmann_json INCLUDES ${web_inc})
snowline_web_library(Threads::Threads)
# The leaderboard's HTTP client uses the browser's fetch here, not cpp-httplib.
snowline_web_library(PkgConfig::HTTPLIB)
snowline_web_library(SDL2::SDL2 LIBS ${web_lib}/libSDL2.a INCLUDES ${web_inc}/SDL2)
snowline_web_library(OpenGL::GL OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
snowline_web_library(OpenAL::OpenAL OPTIONS -lopenal)
# glm's headers for every target.
include_directories(SYSTEM ${web_inc})
# The course data is read with exceptions; libc++ 13 has coroutines only under their experimental name.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
