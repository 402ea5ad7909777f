// Small controls of the main window that Qt's stock widgets draw differently:
// a group box with a plain etched frame and its caption in the box's own
// font, a filled and outlined rectangle, a lowered horizontal rule, and
// buttons with a glyph beside the caption.
#pragma once

#include <QAccessibleWidget>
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

// Screen readers. A window shown to them through ShowToReaders presents what
// a reader needs: a control hidden from readers is left out (a decoration,
// or a piece of a composed caption whose meaning a named control carries),
// and a control that readers pass through (a frame, a scroll area) is
// replaced by its own children.
void ShowToReaders(QWidget *window);
void HideFromReaders(QWidget *control);
void PassThroughForReaders(QWidget *control);
// A control of its own kind for readers, e.g. a picture that is a graph.
void SetReaderRole(QWidget *control, QAccessible::Role role);

// A control as a reader meets it in such a window: its parent is the
// nearest ancestor that readers do not pass through, its children are what
// is left of its own once the hidden ones are dropped and those passed
// through are replaced by theirs.
class ReaderNode : public QAccessibleWidget
{
public:
    ReaderNode(QWidget *control, QAccessible::Role role);

    QAccessible::Role role() const override;

    QAccessibleInterface *parent() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QWidgetList Children() const;
};
