#include "Controls.h"
#include "RichEdit.h"

#include <QAbstractSlider>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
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

namespace {

// How readers meet a control: its role, or one of these.
const char *const ReaderProperty = "kavlinReader";
constexpr int Hidden = -1;
constexpr int PassedThrough = -2;
const char *const ShownProperty = "kavlinShownToReaders";

int ReaderView(const QWidget *w)
{
    const QVariant v = w->property(ReaderProperty);
    return v.isValid() ? v.toInt() : QAccessible::NoRole;
}

// A push button or an arrow, pressed by a reader as by a click.
class ButtonReader : public ReaderNode
{
public:
    explicit ButtonReader(QAbstractButton *button)
        : ReaderNode(button, QAccessible::Button)
    {}

    QString text(QAccessible::Text t) const override
    {
        QString text = ReaderNode::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = static_cast<QAbstractButton *>(widget())->text();
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = ReaderNode::state();
        state.pressed = static_cast<QAbstractButton *>(widget())->isDown();
        return state;
    }
    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} + ReaderNode::actionNames() : QStringList();
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QAbstractButton *>(widget())->animateClick();
        else
            ReaderNode::doAction(action);
    }
};

// A bound as a read-only text: Qt's own view of a line edit also offers it
// for editing, read-only or not.
class BoundReader : public ReaderNode, public QAccessibleTextInterface
{
public:
    explicit BoundReader(QLineEdit *edit)
        : ReaderNode(edit, QAccessible::EditableText)
    {}

    QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Edit()->text() : ReaderNode::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = ReaderNode::state();
        state.readOnly = true;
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
        const bool any = index == 0 && Edit()->hasSelectedText();
        *start = any ? Edit()->selectionStart() : 0;
        *end = any ? Edit()->selectionEnd() : 0;
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return int(Edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // The short numbers fit the edit: no scrolled text to allow for.
        const QFontMetrics fm = Edit()->fontMetrics();
        const QString text = Edit()->text();
        const QRect box = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
        const int left = box.left() + 2 + fm.horizontalAdvance(text.left(offset));
        const QPoint corner = Edit()->mapToGlobal(QPoint(left, box.top() + (box.height() - fm.height()) / 2));
        return QRect(corner, QSize(fm.horizontalAdvance(text.mid(offset, 1)), fm.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = Edit()->mapFromGlobal(point);
        return Edit()->rect().contains(local) ? Edit()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return offset >= 0 && offset < *end ? QStringLiteral("font-weight:normal;") : QString();
    }
};

QAccessibleInterface *ReaderFactory(const QString &className, QObject *object)
{
    // Asked once per control, with its own class first, and often before
    // the window has marked the control: what the marks decide is read when
    // asked. Qt's own interfaces serve the labels and the scroll bars.
    if (!object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (!w->window()->property(ShownProperty).toBool())
        return nullptr;
    if (w->isWindow())
        return new ReaderNode(w, QAccessible::Window);
    if (auto *edit = qobject_cast<RichEdit *>(w))
        return RichEdit::Reader(edit);
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return new ButtonReader(button);
    if (qobject_cast<QGroupBox *>(w))
        return new ReaderNode(w, QAccessible::Grouping);
    if (auto *edit = qobject_cast<BoundEdit *>(w))
        return new BoundReader(edit);
    if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSlider *>(w))
        return nullptr;
    return new ReaderNode(w, QAccessible::Client);
}

} // namespace

void ShowToReaders(QWidget *window)
{
    window->setProperty(ShownProperty, true);
    QAccessible::removeFactory(ReaderFactory);
    QAccessible::installFactory(ReaderFactory);
}

void HideFromReaders(QWidget *control)
{
    control->setProperty(ReaderProperty, Hidden);
}

void PassThroughForReaders(QWidget *control)
{
    control->setProperty(ReaderProperty, PassedThrough);
}

void SetReaderRole(QWidget *control, QAccessible::Role role)
{
    control->setProperty(ReaderProperty, int(role));
}

ReaderNode::ReaderNode(QWidget *control, QAccessible::Role role)
    : QAccessibleWidget(control, role)
{}

QAccessible::Role ReaderNode::role() const
{
    const int view = ReaderView(widget());
    return view > 0 ? QAccessible::Role(view) : QAccessibleWidget::role();
}

QAccessibleInterface *ReaderNode::parent() const
{
    QWidget *p = widget()->isWindow() ? nullptr : widget()->parentWidget();
    while (p && !p->isWindow() && ReaderView(p) == PassedThrough)
        p = p->parentWidget();
    return p ? QAccessible::queryAccessibleInterface(p) : QAccessibleWidget::parent();
}

QWidgetList ReaderNode::Children() const
{
    QWidgetList shown;
    const auto collect = [&shown](const QWidget *w, const auto &self) -> void {
        for (QObject *o : w->children()) {
            auto *child = qobject_cast<QWidget *>(o);
            // Within a control passed through, what is not shown is left
            // out too (a scroll area's unused scroll bars).
            if (!child || child->isWindow() || ReaderView(child) == Hidden
                || (ReaderView(w) == PassedThrough && child->isHidden()))
                continue;
            if (ReaderView(child) == PassedThrough)
                self(child, self);
            else
                shown << child;
        }
    };
    collect(widget(), collect);
    return shown;
}

int ReaderNode::childCount() const
{
    return int(Children().size());
}

QAccessibleInterface *ReaderNode::child(int index) const
{
    const QWidgetList children = Children();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
}

int ReaderNode::indexOfChild(const QAccessibleInterface *child) const
{
    return child ? int(Children().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
}
