# How the web build links, the same for the program and for its floor
# (bench/web_floor), whose figures so move with these:
#   kavlin_web_settings(target)
# - -Oz: wasm-opt's passes for size over the whole program (its own code
#   compiles with -Os; -Oz took no more off it), again until they take no
#   more off (--converge);
# - the JavaScript through the Closure compiler, which must know of the one
#   name Qt's code uses that only a build with Asyncify defines
#   (web-externs.js); EM_CLOSURE_COMPILER names the compiler (scripts/web
#   installs it, tools/closure);
# - for a browser's page alone (no node, no workers), and with WebGL 1 alone,
#   which is what Qt asks of it.
function(kavlin_web_settings target)
    target_link_options(${target} PRIVATE -Oz "SHELL:-s BINARYEN_EXTRA_PASSES=--converge" "SHELL:-s ENVIRONMENT=web"
        "SHELL:--closure 1" "SHELL:--closure-args=--externs=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web-externs.js")
    # After Qt's own link options, which allow WebGL 2.
    target_link_libraries(${target} PRIVATE -sMAX_WEBGL_VERSION=1)
endfunction()
