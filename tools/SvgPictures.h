// Turns the program's SVG pictures into the bitmaps that a build without
// QtSvg embeds: pixels at densities 1 to 3, and the Windows icon file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The picture at the given pixel size, premultiplied ARGB on transparency,
// rendered as QIcon's SVG engine does.
QImage RenderSvg(const QString &svgFile, QSize size);

// The densities a picture is stored at.
inline constexpr int PictureDensities[] = {1, 2, 3};

// One image of an icon file: its edge in pixels and its bits per pixel
// (4: 16 colours, 8: 256 colours, 32: colour with alpha).
struct IconImage
{
    int Size;
    int Bits;
};
// The twelve images of the application icon, in the order written.
QList<IconImage> IconImages();

// A .ico file holding every image of IconImages() drawn from the SVG.
QByteArray IconFile(const QString &svgFile);
