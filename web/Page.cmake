# The browser build's programs: the game for the page (snowline.js, .wasm and the preloaded .data with
# the assets and the font), and the headless game for Node (snowline-headless.js) that replays a seed
# and an input script into a trace, for comparison with the desktop build's.
# The font: scripts/build-web gives the page's copy cut to the characters the game draws.
set(SNOWLINE_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH "The page's font")
set(web_font ${SNOWLINE_WEB_FONT})
# The leaderboard's client uses the browser's fetch (FETCH).
set(web_common -sALLOW_MEMORY_GROWTH=1 -fexceptions -sDISABLE_EXCEPTION_CATCHING=0 -sFETCH=1)
target_link_options(snowline PRIVATE ${web_common}
  -lidbfs.js -sFORCE_FILESYSTEM=1 -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,callMain,ccall
  # What the page calls in the game (app/PageBridge.cpp).
  -sEXPORTED_FUNCTIONS=_main,_snowline_page_save,_snowline_page_type,_snowline_page_key,_snowline_page_fullscreen
  # SDL's audio code calls these from its inline JavaScript (in a file: CMake would escape the dollars).
  @${CMAKE_SOURCE_DIR}/web/link.rsp
  -sENVIRONMENT=web -sMINIFY_HTML=0
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${web_font}@/assets/fonts/DejaVuSans-Bold.ttf")
set_target_properties(snowline PROPERTIES LINK_DEPENDS "${web_font};${CMAKE_SOURCE_DIR}/web/link.rsp")

add_executable(snowline_headless_js EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(snowline_headless_js PRIVATE snowline_app)
# Node's own files (the input script, the trace, the assets) and its environment variables.
target_link_options(snowline_headless_js PRIVATE ${web_common} -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  --pre-js ${CMAKE_SOURCE_DIR}/web/node-env.js)
set_target_properties(snowline_headless_js PROPERTIES OUTPUT_NAME snowline-headless
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/node-env.js)
