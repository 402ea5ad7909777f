#include "Controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QStylePainter>

void GroupBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const QRect frame(0, top, width() - 1, height() - top - 1);
    // etched: a shadow line with a light line one pixel down and right
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.translated(1, 1).adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(frame.adjusted(0, 0, -1, -1));

    const QString caption = title();
    if (caption.isEmpty())
        return;
    const QRect text(8, 0, fm.horizontalAdvance(caption), fm.height());
    // The caption hides the frame line behind it, on the box's own
    // background (the window's face colour, which a dark palette sets apart
    // from its window colour).
    p.fillRect(text, palette().color(backgroundRole()));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

void ShapeBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Midlight));
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BevelLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int y = height() - 2;
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, y, width() - 1, y);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, y + 1, width() - 1, y + 1);
}

double SymbolLabel::SymbolAdvance(QChar c)
{
    switch (c.unicode()) {
    case u' ':
        return 0.250;
    case u'ω':
        return 0.686;
    case u'ρ':
    case u'=':
        return 0.549;
    default:
        return 0.500; // the digits
    }
}

double SymbolLabel::CaptionWidth() const
{
    double em = 0;
    for (const QChar c : text())
        em += SymbolAdvance(c);
    return em * font().pixelSize();
}

QSize SymbolLabel::sizeHint() const
{
    return {int(CaptionWidth()), QFontMetrics(font()).height()};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (autoFillBackground())
        p.fillRect(rect(), palette().color(backgroundRole()));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    double x = alignment() & Qt::AlignHCenter ? (width() - CaptionWidth()) / 2 : 0;
    const double em = font().pixelSize();
    qsizetype glyph = 0;
    for (const QChar c : text()) {
        const double cell = SymbolAdvance(c) * em;
        if (c != u' ') {
            const double left = glyph < Anchors.size() ? Anchors[glyph] : x + (cell - fm.horizontalAdvance(c)) / 2;
            p.drawText(QPointF(left, fm.ascent()), QString(c));
            ++glyph;
        }
        x += cell;
    }
}

void SymbolLabel::SetAnchors(const QList<double> &anchors)
{
    Anchors = anchors;
    update();
}

void BoundEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Drawn whether the focus came by keyboard or by mouse: the Up and Down
    // keys act on this bound either way.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.rect = rect().adjusted(2, 2, -2, -2);
    focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
}

int BoundEdit::TextIndent() const
{
    // Qt does not name it, but its minimum size tells it: the widest
    // character with this indent on either side, and whatever the style adds
    // round that for the frame.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins text = textMargins(), contents = contentsMargins();
    const QSize character(fontMetrics().maxWidth() + text.left() + text.right() + contents.left() + contents.right(),
                          fontMetrics().height());
    return (minimumSizeHint().width()
            - style()->sizeFromContents(QStyle::CT_LineEdit, &option, character, this).width())
        / 2;
}

namespace {

// The glyph and the caption side by side, spacing pixels apart, centred
// together in the button; a pressed button shifts them as its style does.
void DrawGlyphAndCaption(QPainter &p, const QAbstractButton *button, const QStyleOption &opt, int spacing)
{
    const QStyle *style = button->style();
    QRect box = button->rect();
    if (opt.state & (QStyle::State_Sunken | QStyle::State_On))
        box.translate(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &opt, button),
                      style->pixelMetric(QStyle::PM_ButtonShiftVertical, &opt, button));
    const QSize glyph = button->iconSize();
    const QString caption = button->text();
    const int captionWidth = button->fontMetrics().horizontalAdvance(caption);
    const int left = box.left() + (box.width() - (glyph.width() + spacing + captionWidth)) / 2;
    const QRect glyphRect(left, box.top() + (box.height() - glyph.height()) / 2, glyph.width(), glyph.height());
    const bool enabled = opt.state & QStyle::State_Enabled;
    button->icon().paint(&p, glyphRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    const QRect captionRect(glyphRect.right() + 1 + spacing, box.top(), box.right() - glyphRect.right() - spacing,
                            box.height());
    style->drawItemText(&p, captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, opt.palette, enabled,
                        caption, QPalette::ButtonText);
}

} // namespace

void GlyphButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);
    DrawGlyphAndCaption(p, this, opt, Spacing);
}

void SpeedButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
    DrawGlyphAndCaption(p, this, opt, Spacing);
}

void SpeedButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Whether or not a second press came before, the double-click's release
    // finds the button up and clicks nothing.
    setDown(false);
    event->accept();
}
