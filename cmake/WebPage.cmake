# Run as a script after a web build:
#   cmake -DDIR=FOLDER -DFILES=a,b,... [-DSIZED=c,d,...] -P WebPage.cmake
# FOLDER holds the page's files FILES. Writes the sizes of the files SIZED
# into the HTML files among them, where they hold /*@SIZES@*/ (the page's
# download shows its progress by them); then the service worker
# kavlin-sw.js, from resources/kavlin-sw.js.in, with the SHA-256 of each file
# and the build named by a hash of them all; and kavlin-page.txt, the files a
# host serves, one a line: FILES and kavlin-sw.js.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" files "${FILES}")
string(REPLACE "," ";" sized "${SIZED}")
set(sizes "")
foreach(name IN LISTS sized)
    file(SIZE ${DIR}/${name} size)
    list(APPEND sizes "'${name}': ${size}")
endforeach()
list(JOIN sizes ", " sizes)
foreach(name IN LISTS files)
    if(sizes AND name MATCHES "[.]html$")
        file(READ ${DIR}/${name} page)
        string(REPLACE "/*@SIZES@*/" "${sizes}" page "${page}")
        file(WRITE ${DIR}/${name} "${page}")
    endif()
endforeach()
set(FILES "")
set(all "")
foreach(name IN LISTS files)
    file(SHA256 ${DIR}/${name} hash)
    string(APPEND FILES "  '${name}': '${hash}',\n")
    string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 BUILD "${all}")
string(SUBSTRING ${BUILD} 0 16 BUILD)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../resources/kavlin-sw.js.in ${DIR}/kavlin-sw.js @ONLY)
list(APPEND files kavlin-sw.js)
list(JOIN files "\n" lines)
file(WRITE ${DIR}/kavlin-page.txt "${lines}\n")
