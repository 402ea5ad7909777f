// A picture as a build without QtSvg embeds it at one density: its width and
// height (32-bit little-endian), then its rows of premultiplied ARGB32
// pixels, as the raster engine draws them. Showing it takes a copy, not a
// decoder; the page's download is compressed as a whole anyway.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtEndian>

namespace StoredPicture {

// The pixels are written and read as the machine holds them: the build
// machine and every target here are little-endian.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "stored pictures hold little-endian pixels");

inline constexpr qsizetype HeaderSize = 8;

// The file of picture name at a density (1, 2 or 3): lamp1.argb, lamp1@2x.argb.
inline QString FileName(const QString &name, int density)
{
    return density == 1 ? name + QStringLiteral(".argb") : QStringLiteral("%1@%2x.argb").arg(name).arg(density);
}

// The size the header names; invalid where there is no header.
inline QSize Size(const QByteArray &stored)
{
    if (stored.size() < HeaderSize)
        return {};
    return QSize(int(qFromLittleEndian<quint32>(stored.constData())),
                 int(qFromLittleEndian<quint32>(stored.constData() + 4)));
}

// The picture, a copy of its pixels; null where stored does not hold the
// pixels of the size its header names.
inline QImage Image(const QByteArray &stored)
{
    const QSize size = Size(stored);
    if (size.isEmpty() || size.width() > 4096 || size.height() > 4096
        || stored.size() != HeaderSize + qsizetype(size.width()) * size.height() * 4)
        return {};
    return QImage(reinterpret_cast<const uchar *>(stored.constData() + HeaderSize), size.width(), size.height(),
                  size.width() * 4, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

inline QByteArray Store(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray stored(HeaderSize, '\0');
    qToLittleEndian<quint32>(quint32(image.width()), stored.data());
    qToLittleEndian<quint32>(quint32(image.height()), stored.data() + 4);
    for (int y = 0; y < image.height(); ++y)
        stored.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return stored;
}

} // namespace StoredPicture
