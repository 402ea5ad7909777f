#include "RichEdit.h"
#include "Controls.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
    // Read-only: the window's own Ctrl+Z takes back answers, and the text's
    // emphasis need not be recorded.
    document()->setUndoRedoEnabled(false);
    setFocusPolicy(Qt::ClickFocus);
    // A click gives the box the focus; the text cursor shows where it is,
    // and the keys move it and select text to copy, as in any read-only text.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void RichEdit::SetText(const QString &text)
{
    QString plain = text;
    plain.replace(u'\r', u'\n');
    // QTextEdit gives the new text the format under the box's own cursor,
    // which a click or a selection may have left on emphasis: the whole
    // text is set back to the box's own font and colour.
    setPlainText(plain);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    all.setBlockCharFormat(QTextCharFormat());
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
    format.setFontWeight(styles & fsBold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(styles & fsItalic);
    format.setFontUnderline(styles & fsUnderline);
    format.setFontStrikeOut(styles & fsStrikeOut);
    FSelection.mergeCharFormat(format);
}

void RichEdit::FitLines()
{
    // The box's width holds from its creation on; the viewport learns it
    // only when the box is first shown, so the layout is told it here (only
    // when it differs: a new width lays the whole text out again).
    QTextDocument *doc = document();
    const int width = contentsRect().width();
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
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

namespace {

// The box as a read-only text of one piece: QTextEdit's own view of it also
// shows its scroll parts, which this box never uses.
class RichEditReader : public ReaderNode, public QAccessibleTextInterface
{
public:
    explicit RichEditReader(RichEdit *edit)
        : ReaderNode(edit, QAccessible::EditableText)
    {}

    RichEdit *Edit() const { return static_cast<RichEdit *>(widget()); }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::State state() const override
    {
        QAccessible::State state = ReaderNode::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                               : ReaderNode::interface_cast(t);
    }

    void selection(int index, int *start, int *end) const override
    {
        const QTextCursor c = Edit()->textCursor();
        const bool any = index == 0 && c.hasSelection();
        *start = any ? c.selectionStart() : 0;
        *end = any ? c.selectionEnd() : 0;
    }
    int selectionCount() const override { return Edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        QTextCursor c = Edit()->textCursor();
        c.clearSelection();
        Edit()->setTextCursor(c);
    }
    void setSelection(int, int start, int end) override
    {
        QTextCursor c = Edit()->textCursor();
        c.setPosition(Clamped(start));
        c.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        Edit()->setTextCursor(c);
    }
    int cursorPosition() const override { return Edit()->textCursor().position(); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override
    {
        // A line break is one character, as in the positions.
        return Edit()->document()->toPlainText().mid(start, end - start);
    }
    using ReaderNode::text;
    int characterCount() const override { return Edit()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override
    {
        QTextCursor c(Edit()->document());
        c.setPosition(Clamped(offset));
        const QRect left = Edit()->cursorRect(c);
        c.movePosition(QTextCursor::NextCharacter);
        const QRect right = Edit()->cursorRect(c);
        const int width = right.top() == left.top() ? right.left() - left.left() : 1;
        return QRect(Edit()->viewport()->mapToGlobal(left.topLeft()), QSize(qMax(width, 1), left.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = Edit()->viewport()->mapFromGlobal(point);
        return Edit()->viewport()->rect().contains(local) ? Edit()->cursorForPosition(local).position() : -1;
    }
    void scrollToSubstring(int, int) override {} // the whole text is always in view
    QString attributes(int offset, int *start, int *end) const override
    {
        // The run of equal formatting around offset, in the terms Qt's
        // accessibility bridges translate.
        const QTextBlock block = Edit()->document()->findBlock(Clamped(offset));
        *start = *end = offset;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (offset < f.position() || offset >= f.position() + f.length())
                continue;
            *start = f.position();
            *end = f.position() + f.length();
            const QTextCharFormat format = f.charFormat();
            const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                ? format.foreground().color()
                : Edit()->palette().color(QPalette::Text);
            QString attributes =
                QStringLiteral("color:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
            attributes += QStringLiteral("font-weight:%1;").arg(format.fontWeight() >= QFont::Bold ? "bold" : "normal");
            attributes += QStringLiteral("font-style:%1;").arg(format.fontItalic() ? "italic" : "normal");
            if (format.fontUnderline())
                attributes += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
            return attributes;
        }
        return {};
    }

private:
    int Clamped(int position) const { return qBound(0, position, characterCount()); }
};

} // namespace

QAccessibleInterface *RichEdit::Reader(RichEdit *edit)
{
    return new RichEditReader(edit);
}
