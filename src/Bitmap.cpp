/*
 * Draws into a 32-bit QImage with the current pen, brush and font. Lines, fills and copies write
 * pixel words straight into the scan lines and clip to the image themselves, while ellipses and
 * text go through a QPainter opened for the one call. LineTo carries the pen position and the
 * pattern phase from call to call, so the order of line calls matters. FontFamilyFor turns a
 * classic face name into the families to try, for text drawn here and for the window's controls.
 */
#include "Bitmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

// The families are listed in order of preference. Names are compared exactly, and one that matches
// nothing is passed on as it is.
QStringList FontFamilyFor(const QString &name)
{
    const bool serif = name == u"Times" || name == u"Times New Roman" || name == u"Symbol";
    const bool sans = name == u"Arial" || name == u"MS Sans Serif";
#ifdef Q_OS_WIN
    // Windows has the faces themselves; Liberation only where they are
    // missing (as under Wine). Symbol would need its own code page for the
    // Greek letters, which are written in Unicode: a Greek serif face instead.
    if (name == u"Symbol" || name == u"Times")
        return {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")};
    if (name == u"MS Sans Serif")
        return {name, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")};
    if (serif)
        return {name, QStringLiteral("Liberation Serif")};
    if (sans)
        return {name, QStringLiteral("Liberation Sans")};
#else
    if (serif)
        return {QStringLiteral("Liberation Serif")};
    if (sans)
        return {QStringLiteral("Liberation Sans")};
#endif
    return {name};
}

void Bitmap::SetSize(int width, int height)
{
    Image = QImage(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled with opaque white; the earlier picture
    // is lost.
    Image.fill(0xFFFFFFFFu);
}

namespace {

// On and off lengths of the pen patterns, in pixels.
bool PatternOn(TPenStyle style, int phase)
{
    switch (style) {
    case psDash:
        return phase % 24 < 18;
    case psDot:
        return phase % 6 < 3;
    case psSolid:
        break;
    }
    return true;
}

} // namespace

void Bitmap::LineTo(int x, int y)
{
    // Bresenham from the pen position; the end point is left for the next
    // line, so a polyline sets every pixel once.
    const std::uint32_t word = PixelOf(Pen.Color);
    int x0 = PenPos.x(), y0 = PenPos.y();
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    // From (0,0) to (3,1): dx = 3, dy = -1 and err starts at 2. The loop sets (0,0), (1,0) and
    // (2,1), then stops at (3,1) without setting it. A line of no length sets nothing.
    int err = dx + dy;
    const int w = Image.width(), h = Image.height();
    while (x0 != x || y0 != y) {
        if (Pen.Style == psSolid || PatternOn(Pen.Style, PatternPhase)) {
            if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h)
                reinterpret_cast<std::uint32_t *>(Image.scanLine(y0))[x0] = word;
        }
        // The phase advances on gaps and on pixels outside the image too, so a dash pattern runs
        // on unbroken across joints and clipped stretches.
        ++PatternPhase;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    PenPos = {x, y};
}

void Bitmap::Ellipse(int x1, int y1, int x2, int y2)
{
    // The corners may come in either order, and the right and bottom edges are exclusive: 10 to 20
    // covers pixels 10 to 19.
    const QRect box = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    QPainter p(&Image);
    p.setPen(QColor::fromRgb(PixelOf(Pen.Color)));
    if (Brush.Solid)
        p.setBrush(QColor::fromRgb(PixelOf(Brush.Color)));
    // The outline runs on the box's edge, so the box shrinks by the pen.
    p.drawEllipse(box.adjusted(0, 0, -1, -1));
}

QFont Bitmap::CurrentFont() const
{
    QFont f(FontFamilyFor(Font.Name));
    // Points to pixels, rounded to the nearest by adding half of 72: at 96 pixels an inch, size 11
    // gives 1092 / 72 = 15.
    f.setPixelSize((Font.Size * PixelsPerInch + 36) / 72);
    f.setBold(Font.Style & fsBold);
    f.setItalic(Font.Style & fsItalic);
    f.setUnderline(Font.Style & fsUnderline);
    f.setStrikeOut(Font.Style & fsStrikeOut);
    return f;
}

void Bitmap::TextOut(int x, int y, const QString &text)
{
    const QFont font = CurrentFont();
    const QFontMetrics fm(font);
    QPainter p(&Image);
    if (Brush.Solid)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), QColor::fromRgb(PixelOf(Brush.Color)));
    p.setFont(font);
    p.setPen(QColor::fromRgb(PixelOf(Font.Color)));
    // drawText wants the baseline, while y is the top of the text cell, hence the ascent.
    p.drawText(QPoint(x, y + fm.ascent()), text);
}

void Bitmap::FillRect(const QRect &rect)
{
    const QRect r = rect.intersected(Image.rect());
    const std::uint32_t word = PixelOf(Brush.Color);
    for (int row = r.top(); row <= r.bottom(); ++row) {
        auto *line = reinterpret_cast<std::uint32_t *>(Image.scanLine(row));
        std::fill(line + r.left(), line + r.right() + 1, word);
    }
}

void Bitmap::Draw(int x, int y, const Bitmap &src)
{
    const QRect target = QRect(x, y, src.Width(), src.Height()).intersected(Image.rect());
    if (target.isEmpty())
        return;
    // Only the colour bits are compared, since the top byte of an RGB32 word carries no colour.
    const std::uint32_t key = PixelOf(src.TransparentColor) & 0xFFFFFFu;
    for (int row = target.top(); row <= target.bottom(); ++row) {
        auto *to = reinterpret_cast<std::uint32_t *>(Image.scanLine(row)) + target.left();
        // With x = -5 the target starts at column 0 and the source at column 5.
        const auto *from = reinterpret_cast<const std::uint32_t *>(src.Image.constScanLine(row - y)) + (target.left() - x);
        const int n = target.width();
        if (!src.Transparent) {
            std::copy(from, from + n, to);
            continue;
        }
        for (int k = 0; k < n; ++k)
            if ((from[k] & 0xFFFFFFu) != key)
                to[k] = from[k];
    }
}
