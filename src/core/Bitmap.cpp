/*
 * Draws lines, discs, text and copies straight into the 32-bit words of a QImage, going through
 * QPainter only for what has to be rasterised. Discs and texts are painted once, kept as small
 * pixel stamps and copied on later calls with the same settings. Pen, Brush, Font and Scale are
 * public and may change between calls, so the caches compare them at each lookup and need no
 * invalidation. The caches are short lists that drop their oldest entry when full.
 */
#include "Bitmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Kavlin {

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
    // A name outside both groups is passed on unchanged for Qt to match.
    return {name};
}

QFont NamedFont(const QString &name)
{
    QFont f(FontFamilyFor(name));
#ifdef Q_OS_WASM
    f.setHintingPreference(QFont::PreferVerticalHinting);
#endif
    return f;
}

void Bitmap::SetSize(int width, int height)
{
    Image = QImage(width, height, QImage::Format_RGB32);
    // The top byte is set as PixelOf sets it, since SamePixels compares whole words.
    Image.fill(0xFFFFFFFFu);
}

namespace {

// On and off lengths of the pen patterns, in layout pixels.
bool PatternOn(TPenStyle style, int devicePhase, qreal scale)
{
    // Device steps are scaled back to layout steps: at scale 1.5, phase 30 becomes 20, which falls
    // in a dash's gap of 18 to 23.
    const int phase = scale == 1 ? devicePhase : int(devicePhase / scale);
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
    // err holds the running distance from the ideal line. From (0, 0) to (3, 1), dx is 3, dy is -1
    // and err starts at 2; the loop sets (0, 0), (1, 0) and (2, 1), then stops on reaching (3, 1).
    int err = dx + dy;
    const int w = Image.width(), h = Image.height();
    const int pen = PenWidth();
    // The pixels are reached from the first row on, without asking the
    // image for each one.
    uchar *const bits = w > 0 && h > 0 ? Image.bits() : nullptr;
    const qsizetype stride = Image.bytesPerLine();
    // No bounds check here: callers clip first. That also covers the null bits of an empty image,
    // where no coordinate passes the clipping.
    const auto pixel = [&](int px, int py) -> std::uint32_t & {
        return reinterpret_cast<std::uint32_t *>(bits + py * stride)[px];
    };
    while (x0 != x || y0 != y) {
        if (Pen.Style == psSolid || PatternOn(Pen.Style, PatternPhase, Scale)) {
            if (pen == 1) {
                if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h)
                    pixel(x0, y0) = word;
            } else {
                for (int row = std::max(y0, 0); row < std::min(y0 + pen, h); ++row)
                    for (int col = std::max(x0, 0); col < std::min(x0 + pen, w); ++col)
                        pixel(col, row) = word;
            }
        }
        // Counts every point, including gaps and points outside the image, so a clipped line shows
        // the same pattern as a whole one.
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
    // Corners may come in any order, and QRect's second point is inclusive, hence the -1: (10, 10)
    // and (5, 5) give columns and rows 5 to 9.
    const QRect box =
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    const int pen = PenWidth();
    // The stamp is copied without clipping, so the whole box must lie inside the image; a disc cut
    // by the edge goes to the painter.
    if (pen == 1 && !box.isEmpty() && Image.rect().contains(box)) {
        // A thin outline and its fill are whole pixels, the same wherever
        // the disc stands: laid once per size, then set word by word.
        const DiscStamp &disc = DiscFor(box.size());
        // Indexed by the kinds in DiscStamp::Pixels. Entry 0 is a placeholder, as pixels of kind 0
        // are skipped.
        const std::uint32_t words[3] = {0, PixelOf(Pen.Color), PixelOf(Brush.Color)};
        const std::uint8_t *kind = disc.Pixels.data();
        for (int row = box.top(); row <= box.bottom(); ++row) {
            auto *line = reinterpret_cast<std::uint32_t *>(Image.scanLine(row));
            for (int col = box.left(); col <= box.right(); ++col, ++kind)
                if (*kind)
                    line[col] = words[*kind];
        }
        return;
    }
    QPainter p(&Image);
    if (Brush.Solid)
        p.setBrush(QColor::fromRgb(PixelOf(Brush.Color)));
    if (pen == 1) {
        p.setPen(QColor::fromRgb(PixelOf(Pen.Color)));
        // The outline runs on the box's edge, so the box shrinks by the pen.
        p.drawEllipse(box.adjusted(0, 0, -1, -1));
        return;
    }
    // A wide outline is centred on the path: the path lies half a pen in.
    p.setPen(QPen(QColor::fromRgb(PixelOf(Pen.Color)), pen));
    // With a pen of 3 and a box 10 wide, the path is 7 wide and the outline reaches 1.5 beyond it
    // on both sides, filling the box exactly.
    const qreal half = pen / 2.0;
    p.drawEllipse(QRectF(box.left(), box.top(), box.width(), box.height()).adjusted(half, half, -half, -half));
}

// Colours are not part of the key because a stamp stores kinds of pixel, not words. The returned
// reference holds only until the next call, which may erase or reallocate the list.
const Bitmap::DiscStamp &Bitmap::DiscFor(QSize box)
{
    for (const DiscStamp &d : DiscStamps)
        if (d.Box == box && d.Solid == Brush.Solid)
            return d;
    // Drawn as the thin outline above is, in two marker colours on a third.
    constexpr QRgb nothing = 0xFF000000u, outline = 0xFFFF0000u, fill = 0xFF0000FFu;
    QImage scratch(box, QImage::Format_RGB32);
    scratch.fill(nothing);
    {
        // Without antialiasing each pixel ends up as exactly one of the three markers. The scope
        // ends the painter before scratch is read.
        QPainter p(&scratch);
        if (Brush.Solid)
            p.setBrush(QColor::fromRgb(fill));
        p.setPen(QColor::fromRgb(outline));
        p.drawEllipse(QRect(QPoint(0, 0), box).adjusted(0, 0, -1, -1));
    }
    DiscStamp disc{box, Brush.Solid, {}};
    disc.Pixels.reserve(std::size_t(box.width()) * std::size_t(box.height()));
    for (int row = 0; row < box.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(scratch.constScanLine(row));
        for (int col = 0; col < box.width(); ++col)
            disc.Pixels.push_back(line[col] == outline ? 1 : line[col] == fill ? 2 : 0);
    }
    if (DiscStamps.size() == 4)
        DiscStamps.erase(DiscStamps.begin());
    DiscStamps.push_back(std::move(disc));
    return DiscStamps.back();
}

QFont Bitmap::CurrentFont() const
{
    QFont f = NamedFont(Font.Name);
    // Points to pixels, rounded to nearest by adding half of 72: 8 points at 96 per inch is (768 +
    // 36) / 72 = 11.
    f.setPixelSize((Font.Size * PixelsPerInch() + 36) / 72);
    f.setBold(Font.Style & fsBold);
    f.setItalic(Font.Style & fsItalic);
    f.setUnderline(Font.Style & fsUnderline);
    f.setStrikeOut(Font.Style & fsStrikeOut);
    return f;
}

// As with DiscFor, the reference is good only until the next call.
const Bitmap::TextFont &Bitmap::FontForText()
{
    const int ppi = PixelsPerInch();
    for (const TextFont &f : TextFonts)
        if (f.Size == Font.Size && f.Style == Font.Style && f.PixelsPerInch == ppi && f.Name == Font.Name)
            return f;
    if (TextFonts.size() == 4)
        TextFonts.erase(TextFonts.begin());
    const QFont face = CurrentFont();
    TextFonts.push_back({Font.Name, Font.Size, Font.Style, ppi, face, QFontMetrics(face)});
    return TextFonts.back();
}

namespace {

// r must lie inside image and pixels must have its size; neither is checked. The same holds for
// PutPixels and its target.
bool SamePixels(const QImage &image, const QRect &r, const QImage &pixels)
{
    const qsizetype bytes = qsizetype(r.width()) * 4;
    for (int row = 0; row < r.height(); ++row)
        if (std::memcmp(image.constScanLine(r.top() + row) + r.left() * 4, pixels.constScanLine(row), bytes) != 0)
            return false;
    return true;
}

void PutPixels(QImage &image, QPoint at, const QImage &pixels)
{
    const qsizetype bytes = qsizetype(pixels.width()) * 4;
    for (int row = 0; row < pixels.height(); ++row)
        std::memcpy(image.scanLine(at.y() + row) + at.x() * 4, pixels.constScanLine(row), bytes);
}

} // namespace

bool Bitmap::StampText(int x, int y, const QString &text, QRect &changed)
{
    const int ppi = PixelsPerInch();
    for (const TextStamp &s : TextStamps) {
        // The brush colour matters only when the brush is solid; otherwise it never reaches the
        // pixels.
        if (s.Size != Font.Size || s.Style != Font.Style || s.PixelsPerInch != ppi || s.FontColor != Font.Color
            || s.Solid != Brush.Solid || (s.Solid && s.BrushColor != Brush.Color) || s.FontName != Font.Name
            || s.Text != text)
            continue;
        const QRect r = s.Box.translated(x, y);
        // Smoothed glyph edges blend with what lies beneath, so a stamp fits only over the
        // background it was made on. On a mismatch the search goes on, as the same text may be
        // stored over another background.
        if (!Image.rect().contains(r) || !SamePixels(Image, r, s.Before))
            continue;
        PutPixels(Image, r.topLeft(), s.After);
        changed = r;
        return true;
    }
    return false;
}

QRect Bitmap::TextOut(int x, int y, const QString &text)
{
    QRect changed;
    if (StampText(x, y, text, changed))
        return changed;
    const TextFont &f = FontForText();
    const QFont &font = f.Face;
    const QFontMetrics &fm = f.Metrics;
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    const QPoint origin(x, y + fm.ascent());
    // Glyphs may reach beyond their advance; one pixel more for smoothing.
    const QRect reach = box | fm.boundingRect(text).translated(origin).adjusted(-1, -1, 1, 1);
    // Clipped to the image; when nothing is visible this is empty, and no stamp is kept.
    changed = reach.intersected(Image.rect());
    // A text cut by the edge would not look the same elsewhere.
    const bool keep = changed == reach && !changed.isEmpty();
    // Has to be copied before the painter runs, as it is the background that StampText later looks
    // for.
    const QImage before = keep ? Image.copy(changed) : QImage();
    {
        QPainter p(&Image);
        if (Brush.Solid)
            p.fillRect(box, QColor::fromRgb(PixelOf(Brush.Color)));
        p.setFont(font);
        p.setPen(QColor::fromRgb(PixelOf(Font.Color)));
        p.drawText(origin, text);
    }
    if (keep) {
        // The labels of a graph take turns among a handful of texts.
        if (TextStamps.size() == 8)
            TextStamps.erase(TextStamps.begin());
        // The box is stored relative to the text's corner: a text at (20, 30) whose reach starts
        // at (19, 29) keeps (-1, -1).
        TextStamps.push_back({text, Font.Name, Font.Size, Font.Style, PixelsPerInch(), Font.Color, Brush.Color,
                              Brush.Solid, changed.translated(-x, -y), before, Image.copy(changed)});
    }
    return changed;
}

void Bitmap::FillRect(const QRect &rect)
{
    // Without overlap the result is a null rectangle, whose bottom lies above its top, so the loop
    // does not run. Brush.Solid is not consulted.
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
    // The top byte is masked off on both sides, so only the colour decides what is skipped.
    const std::uint32_t key = PixelOf(src.TransparentColor) & 0xFFFFFFu;
    for (int row = target.top(); row <= target.bottom(); ++row) {
        auto *to = reinterpret_cast<std::uint32_t *>(Image.scanLine(row)) + target.left();
        // Skips the source columns cut off at the left: with x = -3 the target starts at 0 and
        // reading starts at source column 3.
        const auto *from =
            reinterpret_cast<const std::uint32_t *>(src.Image.constScanLine(row - y)) + (target.left() - x);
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

} // namespace Kavlin
