# Run as a script after a web build:
#   cmake -DDIR=FOLDER -DRESOURCES=FOLDER -P WebPage.cmake
# DIR holds the program as built (kavlin.js, kavlin.wasm and Qt's loader
# qtloader.js) and its icons (kavlin-192.png, kavlin-512.png); RESOURCES the
# page kavlin.html, its manifest and its service worker kavlin-sw.js.in.
# The build is named by a hash of them all. Writes into DIR the files a host
# serves: the page kavlin.html, each other file under a name that carries
# the build's hash (kavlin-HASH.js, ...), which the page and the manifest
# name, and the service worker kavlin-sw.js with the SHA-256 of each of them
# and the page's own text; and kavlin-page.txt, those files, one a line.
# The page gets the sizes of the program's two files where it holds
# /*@SIZES@*/ (its download shows its progress by them). The hashed files
# of the build before go.
cmake_minimum_required(VERSION 3.25)
set(built kavlin.js kavlin.wasm qtloader.js kavlin-192.png kavlin-512.png)
set(all "")
foreach(file IN LISTS built)
    file(SHA256 ${DIR}/${file} hash)
    string(APPEND all "${file} ${hash}\n")
endforeach()
foreach(file IN ITEMS kavlin.html kavlin.webmanifest kavlin-sw.js.in)
    file(SHA256 ${RESOURCES}/${file} hash)
    string(APPEND all "${file} ${hash}\n")
endforeach()
string(SHA256 BUILD "${all}")
string(SUBSTRING ${BUILD} 0 16 BUILD)

set(files kavlin.html)
foreach(file IN LISTS built)
    string(REGEX REPLACE "(\\.[a-z]+)$" "-${BUILD}\\1" hashed ${file})
    configure_file(${DIR}/${file} ${DIR}/${hashed} COPYONLY)
    list(APPEND files ${hashed})
endforeach()
set(sizes "")
foreach(file IN ITEMS kavlin.js kavlin.wasm)
    file(SIZE ${DIR}/${file} size)
    string(REGEX REPLACE "(\\.[a-z]+)$" "-${BUILD}\\1" hashed ${file})
    list(APPEND sizes "'${hashed}': ${size}")
endforeach()
list(JOIN sizes ", " sizes)
file(READ ${RESOURCES}/kavlin.html page)
string(REPLACE "/*@SIZES@*/" "${sizes}" page "${page}")
string(REPLACE "@BUILD@" "${BUILD}" page "${page}")
file(WRITE ${DIR}/kavlin.html "${page}")
configure_file(${RESOURCES}/kavlin.webmanifest ${DIR}/kavlin-${BUILD}.webmanifest @ONLY)
list(APPEND files kavlin-${BUILD}.webmanifest)

set(FILES "")
foreach(file IN LISTS files)
    file(SHA256 ${DIR}/${file} hash)
    string(APPEND FILES "  '${file}': '${hash}',\n")
endforeach()
# The page as a string in single quotes.
set(PAGE_TEXT "${page}")
string(REPLACE "\\" "\\\\" PAGE_TEXT "${PAGE_TEXT}")
string(REPLACE "'" "\\'" PAGE_TEXT "${PAGE_TEXT}")
string(REPLACE "\n" "\\n" PAGE_TEXT "${PAGE_TEXT}")
configure_file(${RESOURCES}/kavlin-sw.js.in ${DIR}/kavlin-sw.js @ONLY)
list(APPEND files kavlin-sw.js)

if(EXISTS ${DIR}/kavlin-page.txt)
    file(STRINGS ${DIR}/kavlin-page.txt before)
    string(REPEAT "[0-9a-f]" 16 hex)
    foreach(file IN LISTS before)
        if(file MATCHES "-${hex}\\.[a-z]+$" AND NOT file IN_LIST files)
            file(REMOVE ${DIR}/${file})
        endif()
    endforeach()
endif()
list(JOIN files "\n" lines)
file(WRITE ${DIR}/kavlin-page.txt "${lines}\n")
