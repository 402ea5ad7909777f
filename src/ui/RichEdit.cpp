#include "RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

RichEdit::RichEdit(QWidget *parent)
    : QTextEdit(parent)
    , FSelection(&FComposition)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    document()->setDocumentMargin(0);
    // Read-only: the window's own Ctrl+Z takes back answers, and the text's
    // emphasis need not be recorded.
    document()->setUndoRedoEnabled(false);
    // The composition is laid out as the box lays out its text, so that
    // FitLines measures the lines the box will show.
    FComposition.setUndoRedoEnabled(false);
    FComposition.setDocumentMargin(0);
    FComposition.setDefaultTextOption(document()->defaultTextOption());
    FComposition.documentLayout()->setPaintDevice(viewport());
    setFocusPolicy(Qt::ClickFocus);
    // A click gives the box the focus; the text cursor shows where it is,
    // and the keys move it and select text to copy, as in any read-only text.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void RichEdit::SetText(const QString &text)
{
    // Nothing is laid out while the text and its emphasis go in: FitLines
    // lays the composition out once, complete.
    FComposition.setLayoutEnabled(false);
    QString plain = text;
    plain.replace(u'\r', u'\n');
    FComposition.setPlainText(plain);
    FSelection = QTextCursor(&FComposition);
}

void RichEdit::ShowComposition()
{
    if (FLinePitch > 0) {
        // A line is as high as the font's line spacing, rounded up; the
        // distance below it makes up the pitch, so that the glyphs stay
        // where they stand in that line.
        QTextBlockFormat pitch;
        pitch.setLineHeight(FLinePitch - std::ceil(QFontMetricsF(font()).lineSpacing()),
                            QTextBlockFormat::LineDistanceHeight);
        QTextCursor composition(&FComposition);
        composition.select(QTextCursor::Document);
        composition.mergeBlockFormat(pitch);
    }
    // One edit: the box's old text goes and the composition comes in a
    // single change of the document. Every character brings its own format,
    // so nothing the user clicked or selected before carries over.
    QTextCursor all(document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.setBlockCharFormat(QTextCharFormat());
    all.insertFragment(QTextDocumentFragment(&FComposition));
    all.endEditBlock();
}

QString RichEdit::Text() const
{
    // Each block after the first is preceded by one separator character.
    QString text;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            text += u'\r';
        text += b.text();
    }
    return text;
}

void RichEdit::Select(int start, int length)
{
    FSelection.setPosition(start);
    FSelection.setPosition(start + length, QTextCursor::KeepAnchor);
}

void RichEdit::SetSelColor(const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    FSelection.mergeCharFormat(format);
}

void RichEdit::SetSelStyle(int styles)
{
    QTextCharFormat format;
    format.setFontWeight(styles & fsBold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(styles & fsItalic);
    format.setFontUnderline(styles & fsUnderline);
    format.setFontStrikeOut(styles & fsStrikeOut);
    FSelection.mergeCharFormat(format);
}

void RichEdit::FitLines()
{
    // The composition laid out on the box's font and width (told only when
    // they differ: each lays the whole text out again, once laid out).
    QTextDocument *doc = &FComposition;
    if (doc->defaultFont() != font())
        doc->setDefaultFont(font());
    const int width = contentsRect().width();
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    doc->setLayoutEnabled(true);
    const auto naturalWidth = [doc](const QTextBlock &b) {
        doc->documentLayout()->blockBoundingRect(b); // lays the block out
        const QTextLayout *layout = b.layout();
        double sum = 0;
        for (int i = 0; i < layout->lineCount(); ++i)
            sum += layout->lineAt(i).naturalTextWidth();
        return layout->lineCount() > 1 ? sum : 0.0;
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const double natural = naturalWidth(b);
        if (natural == 0)
            continue;
        // Spacing scales every advance, so the line's width is close to
        // proportional to it: start a little looser than that estimate and
        // tighten step by step until the line fits.
        const double estimate = std::ceil(100 * width / natural / SpacingStep) * SpacingStep;
        QTextCursor line(b);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        for (double spacing = std::min(estimate + 2 * SpacingStep, 100 - SpacingStep); spacing >= TightestSpacing;
             spacing -= SpacingStep) {
            QTextCharFormat format;
            format.setFontLetterSpacingType(QFont::PercentageSpacing);
            format.setFontLetterSpacing(spacing);
            line.mergeCharFormat(format);
            if (naturalWidth(b) == 0)
                break;
        }
    }
}
