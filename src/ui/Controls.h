// Small controls of the main window that Qt's stock widgets draw differently:
// a group box with a plain etched frame and its caption in the box's own
// font, a filled and outlined rectangle, a lowered horizontal rule, and
// buttons with a glyph beside the caption.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

class GroupBox : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ShapeBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class BevelLine : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label for the Greek letters and small indices laid over other captions.
// Its glyphs come from the serif face, each centred in the cell the classic
// Symbol font gives it; where the caption below is set in another face, the
// glyphs can be pinned to x positions measured on that caption instead.
class SymbolLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Left edges of the non-blank glyphs, in order; empty for the cells.
    void SetAnchors(const QList<double> &anchors);

    // Advance of a character in the Symbol font, in ems.
    static double SymbolAdvance(QChar c);
    double CaptionWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> Anchors;
};

// A push button whose glyph and caption sit side by side, Spacing pixels
// apart, centred together in the button.
class GlyphButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    int Spacing = 4;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A read-only edit that shows when it has the focus: read-only edits show
// no text cursor, and some styles draw their frame alike with and without
// the focus. A focus rectangle inside the frame marks it instead.
class BoundEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // How far inside its contents the edit sets its text, in any style.
    int TextIndent() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A button that takes no keyboard focus, drawn like GlyphButton. A
// double-click is one click: its second press does nothing.
class SpeedButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;

    int Spacing = 4;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
