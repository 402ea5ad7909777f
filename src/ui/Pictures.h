// The program's pictures (lamp frames, glyphs, the question badge, the
// window icon), by the name of their SVG under resources/.
#pragma once

#include <QIcon>
#include <QString>

QIcon Picture(const QString &name);
