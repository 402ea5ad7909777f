// A read-only rich-text box addressed by character positions. A carriage
// return in the text is a line break that counts as one character, so the
// positions of the text and of the selection address the same characters.
#pragma once

#include <QTextEdit>

class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);

    enum FontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    // Replacing the text drops every emphasis: the whole text takes the
    // control's own font and colour.
    void SetText(const QString &text);
    QString Text() const;

    void Select(int start, int length);
    void SetSelColor(const QColor &color);
    // Exactly the given styles on, the other three off.
    void SetSelStyle(int styles);

private:
    QTextCursor FSelection;
};
