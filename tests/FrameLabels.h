// The labels a graph's frame should carry, as the tests expect them: where
// each text's top-left corner lies on a W×H graph (layout pixels), and its
// size and style in the frame's serif face.
#pragma once

#include "Bitmap.h"

#include <QString>
#include <vector>

struct FrameLabel
{
    int X, Y;
    QString Str;
    int Size; // points
    int Style;
};

inline std::vector<FrameLabel> FrameLabels(int W, int H, bool expected)
{
    std::vector<FrameLabel> labels = {{10, H - 19, QStringLiteral("0"), 12, 0}, {10, 21, QStringLiteral("1"), 12, 0}};
    if (expected)
        labels.insert(labels.end(),
                      {{5, 0, QStringLiteral("u"), 12, fsItalic},
                       {W - 16, H - 18, QStringLiteral("P"), 12, fsBold},
                       {W - 40, H - 19, QStringLiteral("P"), 12, fsBold},
                       {25, H - 19, QStringLiteral("P"), 12, fsBold},
                       {W - 30, H - 12, QStringLiteral("1"), 8, 0},
                       {35, H - 12, QStringLiteral("0"), 8, 0}});
    else
        labels.insert(labels.end(),
                      {{W - 30, H - 18, QStringLiteral("1"), 12, 0},
                       {2, 0, QStringLiteral("U"), 12, fsItalic},
                       {W - 18, H - 22, QStringLiteral("\u03C9"), 14, fsItalic}});
    return labels;
}
