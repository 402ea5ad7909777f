// A read-only rich-text box addressed by character positions. A carriage
// return in the text is a line break that counts as one character, so the
// positions of the text and of the selection address the same characters.
#pragma once

#include <QTextDocument>
#include <QTextEdit>

class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);

    enum FontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    // The text and its emphasis are composed out of sight, then shown at
    // once: the box's text changes in one replacement, which a screen reader
    // hears once, not once for every emphasis.
    //
    // Starts a new composition of the given text; every emphasis is
    // dropped: the whole text takes the control's own font and colour.
    void SetText(const QString &text);
    // The text shown.
    QString Text() const;

    void Select(int start, int length);
    void SetSelColor(const QColor &color);
    // Exactly the given styles on, the other three off.
    void SetSelStyle(int styles);

    // Keeps each line of the text on one line of the box: a line that would
    // wrap has its letters set closer, by the smallest step that makes it
    // fit. Lines that already fit are left exactly as they are. Call it once
    // the emphasis is in place, since bold text is wider.
    void FitLines();

    // Shows the composition in place of the text shown.
    void ShowComposition();

    // Sets the lines this many pixels apart, top to top, rather than at the
    // font's own line spacing, which depends on the font engine: Qt 6.8
    // leaves out the line gap of the font's hhea table where it takes the
    // OS/2 table's Windows ascent and descent, which 6.4 adds (Liberation
    // Sans at 15 px: lines 17 px apart instead of 18). Takes effect from
    // the next composition shown.
    void SetLinePitch(int pixels) { FLinePitch = pixels; }

    // Letter spacing, in percent of the normal, of the closest setting
    // FitLines uses, and the step it tries them in.
    static constexpr double TightestSpacing = 95;
    static constexpr double SpacingStep = 0.25;

private:
    QTextDocument FComposition;
    QTextCursor FSelection;
    int FLinePitch = 0; // none set: the font's own
};
