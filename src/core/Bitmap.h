// Off-screen 32-bit bitmaps with a drawing canvas that keeps its pen, brush
// and font from call to call, as the graph layers rely on.
//
// Pixels are Format_RGB32 words 0xffRRGGBB; the low three bytes are the
// colour and the top byte carries none. Colours given to the canvas are
// TColor values laid out 0x00BBGGRR. A transparent bitmap drawn onto
// another skips exactly its pixels whose colour is the transparent colour.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Kavlin {

using TColor = std::uint32_t; // 0x00BBGGRR

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

enum TPenStyle { psSolid, psDash, psDot };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The pixel word of a colour: 0x00BBGGRR becomes 0xffRRGGBB.
constexpr std::uint32_t PixelOf(TColor c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// The fonts the program names, as the families to ask for in order: the
// metric-compatible Liberation faces that ship with Linux, so that no font
// matcher picks a look-alike; on Windows the named faces first.
QStringList FontFamilyFor(const QString &name);
// A font of the face the program names, in those families. On the web no
// font configuration says how to hint: there it is hinted as Linux desktops
// hint by default (vertically only), so that text falls on the same pixels.
QFont NamedFont(const QString &name);

class Bitmap
{
public:
    Bitmap() = default;

    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
    // Resizing gives a white bitmap.
    void SetSize(int width, int height);
    // Device pixels per layout pixel: fonts, pen widths and pen patterns
    // grow with it, so a drawing keeps its look on a denser screen.
    qreal Scale = 1;
    // Turns font sizes in points into pixels (96 on a standard screen).
    int PixelsPerInch() const { return qRound(96 * Scale); }
    // Lines are this many pixels wide, at least one.
    int PenWidth() const { return std::max(1, qRound(Scale)); }

    QImage Image;
    bool Transparent = false;
    TColor TransparentColor = clWhite;

    struct
    {
        TColor Color = clBlack;
        TPenStyle Style = psSolid;
    } Pen;
    struct
    {
        TColor Color = clWhite;
        bool Solid = true;
    } Brush;
    struct
    {
        QString Name = QStringLiteral("MS Sans Serif");
        int Size = 8; // points
        int Style = 0;
        TColor Color = clBlack;
    } Font;

    QRect ClipRect() const { return Image.rect(); }

    // Moving the pen starts the dash or dot pattern afresh.
    void MoveTo(int x, int y)
    {
        PenPos = {x, y};
        PatternPhase = 0;
    }
    // A line from the pen position up to, not including, (x, y); dashed and
    // dotted patterns run on along consecutive lines. A wide pen puts a
    // square of its width with its top-left corner on each point.
    void LineTo(int x, int y);
    // A disc filled with the brush and outlined with the pen, in the box
    // between the two corners, right and bottom edges excluded.
    void Ellipse(int x1, int y1, int x2, int y2);
    // Text with its top-left corner at (x, y), on the brush colour when the
    // brush is solid. Returns the pixels it may have changed.
    QRect TextOut(int x, int y, const QString &text);
    void FillRect(const QRect &rect);
    // Draws src with its top-left at (x, y): transparently when src is
    // transparent, as an opaque copy otherwise.
    void Draw(int x, int y, const Bitmap &src);

    QFont CurrentFont() const;

private:
    // The fonts of the last few texts with their metrics: a graph's labels
    // take turns between two or three fonts, which are costly to look up.
    struct TextFont
    {
        QString Name;
        int Size, Style, PixelsPerInch;
        QFont Face;
        QFontMetrics Metrics;
    };
    const TextFont &FontForText();

    // A text as TextOut last left it: the pixels it may change, relative to
    // its top-left corner, before and after. The same text in the same font
    // and colours on the same pixels comes out the same wherever it stands,
    // so such a text is copied rather than laid out and drawn again: the
    // graphs write their labels on every step.
    struct TextStamp
    {
        QString Text, FontName;
        int Size, Style, PixelsPerInch;
        TColor FontColor, BrushColor;
        bool Solid;
        QRect Box;
        QImage Before, After;
    };
    bool StampText(int x, int y, const QString &text, QRect &changed);
    // The pixels of a disc of the given box size with a one-pixel outline,
    // row by row from its top-left corner: 0 where it leaves the bitmap as
    // it is, 1 where the pen draws, 2 where the brush does.
    struct DiscStamp
    {
        QSize Box;
        bool Solid;
        std::vector<std::uint8_t> Pixels;
    };
    const DiscStamp &DiscFor(QSize box);

    QPoint PenPos;
    int PatternPhase = 0;
    std::vector<TextFont> TextFonts;
    std::vector<TextStamp> TextStamps;
    std::vector<DiscStamp> DiscStamps;
};

} // namespace Kavlin
