# Qt's Russian texts cut to what the window can show (tools/qt_texts.py),
# from the build machine's Qt translations (Debian's qt6-translations-l10n,
# through lconvert from qt6-l10n-tools): the file the Windows and web
# programs carry inside them, and that tst_qt_texts reads against the whole.
set(KAVLIN_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Folder holding qtbase_ru.qm")

# A rule of the current folder that writes the cut translation to qm.
function(kavlin_qt_texts qm)
    if(NOT EXISTS ${KAVLIN_QT_TRANSLATIONS}/qtbase_ru.qm)
        message(FATAL_ERROR "No qtbase_ru.qm in ${KAVLIN_QT_TRANSLATIONS} (Debian: qt6-translations-l10n)")
    endif()
    find_program(KAVLIN_LCONVERT lconvert HINTS /usr/lib/qt6/bin REQUIRED)
    find_program(KAVLIN_PYTHON3 python3 REQUIRED)
    string(REGEX REPLACE "\\.qm$" "" ts ${qm})
    cmake_path(GET qm PARENT_PATH folder)
    file(MAKE_DIRECTORY ${folder})
    # Only the texts of what the window can show: a fifth of the file.
    add_custom_command(OUTPUT ${qm}
        COMMAND ${KAVLIN_LCONVERT} -i ${KAVLIN_QT_TRANSLATIONS}/qtbase_ru.qm -o ${ts}-all.ts
        COMMAND ${KAVLIN_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/qt_texts.py ${ts}-all.ts ${ts}.ts
        COMMAND ${KAVLIN_LCONVERT} -i ${ts}.ts -o ${qm}
        DEPENDS ${KAVLIN_QT_TRANSLATIONS}/qtbase_ru.qm ${PROJECT_SOURCE_DIR}/tools/qt_texts.py
        VERBATIM)
endfunction()
