#!/usr/bin/python3
"""Keeps of Qt's translation (as .ts, from lconvert) the contexts of what the
window can show: its widgets' menus, message boxes, key names.  The rest
(file and print dialogs, networking, SQL) only weighs on a program that
carries the file inside it.

Usage: qt_texts.py ALL.ts KEPT.ts
"""

import sys
import xml.etree.ElementTree as ET

KEEP = {
    "CloseButton", "QAbstractSpinBox", "QAccessibleActionInterface", "QApplication",
    "QCoreApplication", "QDialog", "QDialogButtonBox", "QFontDatabase", "QGnomeTheme",
    "QGuiApplication", "QLineEdit", "QMessageBox", "QPlatformTheme", "QScrollBar",
    "QShortcut", "QUnicodeControlCharacterMenu", "QWhatsThisAction", "QWidget",
    "QWidgetTextControl",
}


def main(source, target):
    tree = ET.parse(source)
    root = tree.getroot()
    for context in root.findall("context"):
        if context.findtext("name") not in KEEP:
            root.remove(context)
    if not root.findall("context"):
        sys.exit(f"qt_texts.py: none of the contexts kept is in {source}")
    tree.write(target, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
