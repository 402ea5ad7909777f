/*
 * Draws an SVG at a given size and packs such drawings into a Windows icon file. IconFile walks
 * the list from IconImages, renders the SVG afresh for each entry and has Dib turn the pixels into
 * bytes at that entry's depth. The directory gives the length and offset of each image, so the
 * DIBs are built before it is written and then follow it in the same order. Numbers go out
 * little-endian whatever the host's byte order.
 */
#include "SvgPictures.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <climits>
#include <vector>

QImage RenderSvg(const QString &svgFile, QSize size)
{
    QSvgRenderer renderer(svgFile);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the SVG need not cover them all. If the SVG cannot be
    // loaded, the caller gets this transparent image at the asked size, not a null one.
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    return image;
}

QList<IconImage> IconImages()
{
    QList<IconImage> images;
    // Depth is the outer loop: four sizes at 4 bits, then at 8, then at 32. This is also the order
    // of the images in the icon file.
    for (int bits : {4, 8, 32})
        for (int size : {48, 32, 24, 16})
            images.append({size, bits});
    return images;
}

namespace {

// The standard 16-colour Windows palette.
const QList<QRgb> WindowsPalette16{
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// Palette images have no alpha: a pixel is either shown or masked out.
bool Shown(QRgb pixel)
{
    // Alpha 127 is masked out, 128 is shown.
    return qAlpha(pixel) >= 128;
}

void Put16(QByteArray &out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void Put32(QByteArray &out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

int Nearest16(int r, int g, int b)
{
    int best = 0;
    long bestDistance = LONG_MAX;
    for (int k = 0; k < WindowsPalette16.size(); ++k) {
        const QRgb c = WindowsPalette16[k];
        const long d = long(r - qRed(c)) * (r - qRed(c)) + long(g - qGreen(c)) * (g - qGreen(c))
            + long(b - qBlue(c)) * (b - qBlue(c));
        // The strict comparison keeps the earlier entry on a tie: (64, 0, 0) is 4096 from both
        // entry 0 and entry 1, and gives 0.
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// Floyd-Steinberg onto the 16 colours, the error spread over shown pixels only.
QImage Dithered16(const QImage &opaque, const QImage &straight)
{
    const int w = opaque.width(), h = opaque.height();
    QImage out(w, h, QImage::Format_Indexed8);
    out.setColorTable(WindowsPalette16);
    // Two rows of errors, three channels to a cell. Pixel x uses cell x + 1, so the spare cell at
    // each end takes what falls outside the image and the loop needs no edge checks.
    std::vector<float> err(size_t(w + 2) * 2 * 3, 0.0f);
    for (int y = 0; y < h; ++y) {
        float *cur = err.data() + size_t(y % 2) * (w + 2) * 3;
        float *next = err.data() + size_t((y + 1) % 2) * (w + 2) * 3;
        // The two rows swap roles on each line. This one still holds the errors of the line just
        // finished and must be cleared before it collects those for the line below.
        std::fill(next, next + (w + 2) * 3, 0.0f);
        for (int x = 0; x < w; ++x) {
            if (!Shown(straight.pixel(x, y))) {
                // Error that reached a hidden pixel is dropped here, and the pixel passes none on.
                out.setPixel(x, y, 0);
                continue;
            }
            const QRgb p = opaque.pixel(x, y);
            float want[3] = {qRed(p) + cur[(x + 1) * 3], qGreen(p) + cur[(x + 1) * 3 + 1],
                             qBlue(p) + cur[(x + 1) * 3 + 2]};
            // Only the lookup uses clamped values; the error is taken from the unclamped ones. A
            // wanted 270 is looked up as 255, and if 255 is chosen the surplus 15 still goes to
            // the neighbours.
            const int k = Nearest16(qBound(0, qRound(want[0]), 255), qBound(0, qRound(want[1]), 255),
                                    qBound(0, qRound(want[2]), 255));
            out.setPixel(x, y, uint(k));
            const QRgb got = WindowsPalette16[k];
            const float e[3] = {want[0] - qRed(got), want[1] - qGreen(got), want[2] - qBlue(got)};
            for (int i = 0; i < 3; ++i) {
                cur[(x + 2) * 3 + i] += e[i] * 7 / 16;
                next[x * 3 + i] += e[i] * 3 / 16;
                next[(x + 1) * 3 + i] += e[i] * 5 / 16;
                next[(x + 2) * 3 + i] += e[i] * 1 / 16;
            }
        }
    }
    return out;
}

int RowBytes(int width, int bits)
{
    // DIB rows are padded to whole 4-byte units: 24 pixels at 4 bits are 96 bits, so 12 bytes, and
    // 48 pixels at 1 bit take 8 bytes, not 6.
    return (width * bits + 31) / 32 * 4;
}

// The image as a DIB without file header: BITMAPINFOHEADER (height doubled
// for the mask), palette, colour rows and the 1-bit mask rows, bottom up.
QByteArray Dib(const QImage &straight, int bits)
{
    // The image must be square: n serves as both width and height.
    const int n = straight.width();
    QImage indexed;
    QList<QRgb> palette;
    if (bits < 32) {
        QImage opaque(n, n, QImage::Format_RGB32);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb p = straight.pixel(x, y);
                // Hidden pixels become black, so their colours take no part in choosing the
                // 256-colour palette. Shown ones lose their partial alpha.
                opaque.setPixel(x, y, Shown(p) ? (p | 0xFF000000u) : 0xFF000000u);
            }
        // 256 colours: the nearest, undithered. The 16 fixed colours have no
        // blue near the badge's (the nearest is teal): dithering keeps its hue.
        indexed = bits == 4 ? Dithered16(opaque, straight)
                            : opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        palette = indexed.colorTable();
        // The table is filled up to exactly 16 or 256 entries, since its length fixes where the
        // pixel rows begin.
        palette.resize(1 << bits, 0xFF000000u);
    }
    const int colourRow = RowBytes(n, bits);
    const int maskRow = RowBytes(n, 1);

    QByteArray out;
    Put32(out, 40);
    Put32(out, n);
    Put32(out, 2 * n);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0); // BI_RGB
    Put32(out, (colourRow + maskRow) * n);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bits < 32 ? palette.size() : 0);
    Put32(out, 0);
    for (QRgb c : palette)
        Put32(out, c & 0x00FFFFFFu); // B, G, R, 0 in file order

    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < n; ++x) {
            if (bits == 32) {
                const QRgb p = straight.pixel(x, y);
                const quint32 le = qToLittleEndian(quint32(p)); // B, G, R, A
                memcpy(row.data() + 4 * x, &le, 4);
            } else if (bits == 8) {
                row[x] = char(indexed.pixelIndex(x, y));
            } else {
                const int index = indexed.pixelIndex(x, y);
                // Two pixels share a byte, the left one in the high half: indexes 3 and 10 give
                // 0x3A.
                row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
            }
        }
        out.append(row);
    }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < n; ++x) {
            const QRgb p = straight.pixel(x, y);
            // At 32 bits the alpha channel carries partial transparency, so only fully clear
            // pixels are masked. The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte
            // 1.
            const bool masked = bits == 32 ? qAlpha(p) == 0 : !Shown(p);
            if (masked)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

} // namespace

QByteArray IconFile(const QString &svgFile)
{
    const QList<IconImage> images = IconImages();
    QList<QByteArray> dibs;
    for (const IconImage &image : images) {
        // Rendering gives premultiplied pixels; Dib needs straight ones, as it writes colour and
        // alpha out unchanged.
        const QImage straight =
            RenderSvg(svgFile, QSize(image.Size, image.Size)).convertToFormat(QImage::Format_ARGB32);
        dibs.append(Dib(straight, image.Bits));
    }

    QByteArray out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, images.size());
    // The first image starts after the 6-byte header and the twelve 16-byte entries, at 198. It
    // takes 40 + 64 + (24 + 8) * 48 = 1640 bytes, so the second starts at 1838.
    quint32 offset = 6 + 16 * images.size();
    for (int k = 0; k < images.size(); ++k) {
        // Width and height have one byte each, enough for sizes up to 255.
        out.append(char(images[k].Size));
        out.append(char(images[k].Size));
        out.append(char(images[k].Bits == 4 ? 16 : 0));
        out.append('\0');
        Put16(out, 1);
        Put16(out, images[k].Bits);
        Put32(out, dibs[k].size());
        Put32(out, offset);
        offset += dibs[k].size();
    }
    for (const QByteArray &dib : dibs)
        out.append(dib);
    return out;
}
