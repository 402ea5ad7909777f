# What the window needs of Qt beyond its modules. The web's Qt is built
# without every feature the program does without (scripts/web-qt-lite): one
# of these left out there fails the program's configure, naming it, rather
# than a page that draws or behaves otherwise.
set(kavlin_qt_features
    # the text and the pictures as the window draws them
    harfbuzz png highdpiscaling style_fusion
    # its controls
    label lineedit textedit widgettextcontrol scrollarea scrollbar pushbutton toolbutton groupbox tooltip
    messagebox
    # keys, the right click's menus, copying, the pointer's shapes
    shortcut action menu contextmenu clipboard cursor wheelevent
    # Qt's own texts in Russian, and what a screen reader meets
    translation accessibility)
foreach(feature IN LISTS kavlin_qt_features)
    if(NOT QT_FEATURE_${feature})
        message(FATAL_ERROR "Kavlin needs Qt's feature ${feature}, which the Qt in ${Qt6_DIR} is built without")
    endif()
endforeach()
