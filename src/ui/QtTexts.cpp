/*
 * Picks the translation folder at build time, loads the catalogue and installs it; a failed load
 * installs nothing.
 */
#include "QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtTexts(QCoreApplication &app)
{
#if KAVLIN_BUILT_IN_QT_TEXTS
    const QString folder = QStringLiteral(":/i18n");
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    // Owned by app, since installing a translator does not take ownership of it.
    auto *texts = new QTranslator(&app);
    if (!texts->load(QStringLiteral("qtbase_ru"), folder)) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}
