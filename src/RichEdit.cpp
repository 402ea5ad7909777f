/*
 * Turns QTextEdit into a frameless display box whose ranges are formatted from code. SetText loads
 * the text, Select marks a range through FSelection, a cursor separate from the one the user
 * moves, and SetSelColor and SetSelStyle merge formats into that range. FitLines measures the text
 * as formatted so far, so bold applied after it can make a line wrap again.
 */
#include "RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

RichEdit::RichEdit(QWidget *parent)
    : QTextEdit(parent)
    , FSelection(document())
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    document()->setDocumentMargin(0);
    setFocusPolicy(Qt::ClickFocus);
}

void RichEdit::SetText(const QString &text)
{
    QString plain = text;
    plain.replace(u'\r', u'\n');
    setPlainText(plain);
    // A fresh cursor stands at position 0 with nothing selected, so no range of the old text
    // carries over.
    FSelection = QTextCursor(document());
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
    // All four properties are set, even to off, because a merge leaves alone whatever the format
    // does not mention.
    format.setFontWeight(styles & fsBold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(styles & fsItalic);
    format.setFontUnderline(styles & fsUnderline);
    format.setFontStrikeOut(styles & fsStrikeOut);
    FSelection.mergeCharFormat(format);
}

void RichEdit::FitLines()
{
    // The box's width holds from its creation on; the viewport learns it
    // only when the box is first shown, so the layout is asked for it here.
    QTextDocument *doc = document();
    doc->setTextWidth(contentsRect().width());
    const auto wraps = [doc](const QTextBlock &b) {
        doc->documentLayout()->blockBoundingRect(b); // lays the block out
        return b.layout()->lineCount() > 1;
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Each percentage is absolute and replaces the one before it. A paragraph that fits is
        // left untouched; one that still wraps at TightestSpacing stays wrapped.
        for (double spacing = 100 - SpacingStep; wraps(b) && spacing >= TightestSpacing; spacing -= SpacingStep) {
            QTextCursor line(b);
            line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontLetterSpacingType(QFont::PercentageSpacing);
            format.setFontLetterSpacing(spacing);
            line.mergeCharFormat(format);
        }
    }
}
