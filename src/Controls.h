// Small controls of the main window that Qt's stock widgets draw differently:
// a group box with a plain etched frame and its caption in the box's own
// font, a filled and outlined rectangle, and a lowered horizontal rule.
#pragma once

#include <QGroupBox>
#include <QLabel>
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
