// Qt's own texts (the context menus of the bounds and the question, the
// standard buttons of a message box) in Russian, as the whole window is,
// whatever the user's locale.
#pragma once

class QCoreApplication;

// Installs Qt's Russian translation into app: the system's (Debian's
// qt6-translations-l10n) where Qt has its translations beside it, the one
// built into the program where it has not (Windows, the web). False where
// there is none to load.
bool InstallQtTexts(QCoreApplication &app);
