// Expected number texts, written here with a comma: the run in English
// writes a full stop in its place. The separator is spelt out for the
// locale the run was given (CTest sets LC_ALL), never asked of the program,
// so that a program writing the wrong one cannot pass.
#pragma once

#include <QString>
#include <QtGlobal>

inline QString loc(QString text)
{
    static const QChar separator = [] {
        const QString locale = qEnvironmentVariable("LC_ALL");
        if (locale.startsWith(u"ru_"))
            return QChar(u',');
        if (locale.startsWith(u"en_"))
            return QChar(u'.');
        qFatal("LC_ALL=%s: run in ru_RU.UTF-8 or en_US.UTF-8", qPrintable(locale));
    }();
    return text.replace(u',', separator);
}
