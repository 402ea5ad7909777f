#include "Pictures.h"

QIcon Picture(const QString &name)
{
#if KAVLIN_SVG_PICTURES
    return QIcon(QStringLiteral(":/%1.svg").arg(name));
#else
    // Without QtSvg the build embeds each picture rendered from its SVG at
    // densities 1, 2 and 3; the icon picks the one that matches the screen.
    QIcon icon;
    for (const QString &density : {QString(), QStringLiteral("@2x"), QStringLiteral("@3x")})
        icon.addFile(QStringLiteral(":/%1%2.png").arg(name, density));
    return icon;
#endif
}
