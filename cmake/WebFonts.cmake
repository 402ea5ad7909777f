# A browser offers a program for the web no faces of its own: the program
# brings the Liberation faces it names (Debian's fonts-liberation), each cut
# to the letters it writes (Latin, Cyrillic, Greek, a few signs), as the
# resource folder :/fonts, which its main() hands to QFontDatabase.
#   kavlin_web_fonts(target Sans-Regular Serif-Bold ...)
find_program(PYFTSUBSET pyftsubset REQUIRED)
set(KAVLIN_FONT_DIR /usr/share/fonts/truetype/liberation CACHE PATH "Folder of the Liberation fonts")

function(kavlin_web_fonts target)
    set(letters "U+0020-007E,U+00A0-00FF,U+0370-03FF,U+0400-045F,U+2010-2027,U+2030-203A,U+2070-209F,U+2116,U+2122,U+2212")
    set(font_files "")
    foreach(face IN LISTS ARGN)
        set(font ${CMAKE_CURRENT_BINARY_DIR}/fonts/Liberation${face}.ttf)
        add_custom_command(OUTPUT ${font}
            COMMAND ${PYFTSUBSET} ${KAVLIN_FONT_DIR}/Liberation${face}.ttf --unicodes=${letters}
                    --layout-features=* --no-hinting --notdef-outline --drop-tables+=FFTM --output-file=${font}
            DEPENDS ${KAVLIN_FONT_DIR}/Liberation${face}.ttf
            VERBATIM)
        list(APPEND font_files ${font})
    endforeach()
    qt_add_resources(${target} fonts PREFIX /fonts BASE ${CMAKE_CURRENT_BINARY_DIR}/fonts FILES ${font_files})
endfunction()
