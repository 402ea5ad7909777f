#include "Readers.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#if QT_CONFIG(accessibility)

#include "Controls.h"
#include "QtVersions.h"
#include "RichEdit.h"

#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <algorithm>
#include <tuple>
#include <utility>

#if KAVLIN_ATSPI
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace {

// How readers meet a control: its role, or one of these.
const char *const ReaderProperty = "kavlinReader";
constexpr int Hidden = -1;
constexpr int PassedThrough = -2;
const char *const ShownProperty = "kavlinShownToReaders";
// Set while a change is made that readers are told of by TellReaders alone.
const char *const QuietProperty = "kavlinQuiet";

int ReaderView(const QWidget *w)
{
    const QVariant v = w->property(ReaderProperty);
    return v.isValid() ? v.toInt() : QAccessible::NoRole;
}

// Readers never meet the control: it is hidden from them, or lies within
// one that is (the lamp's frames).
bool HiddenWithin(const QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (ReaderView(w) == Hidden)
            return true;
    return false;
}

// Readers meet the controls in the window's reading order, whatever order
// they are stacked in: row by row from the top (controls whose heights
// overlap share a row), each row from the left.
void SortForReading(const QWidget *within, QWidgetList &controls)
{
    struct TPlaced
    {
        QWidget *Control;
        QRect Rect;
        int Row;
    };
    QList<TPlaced> placed;
    for (QWidget *c : controls)
        placed.append({c, QRect(c->mapTo(within, QPoint()), c->size()), 0});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TPlaced &a, const TPlaced &b) { return a.Rect.top() < b.Rect.top(); });
    int row = -1, bottom = 0;
    for (TPlaced &p : placed) {
        if (row < 0 || p.Rect.top() > bottom) {
            ++row;
            bottom = p.Rect.bottom();
        }
        bottom = std::max(bottom, p.Rect.bottom());
        p.Row = row;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const TPlaced &a, const TPlaced &b) {
        return std::tuple(a.Row, a.Rect.left(), a.Rect.top()) < std::tuple(b.Row, b.Rect.left(), b.Rect.top());
    });
    controls.clear();
    for (const TPlaced &p : placed)
        controls.append(p.Control);
}

// A control as a reader meets it in such a window: its parent is the
// nearest ancestor that readers do not pass through, its children are what
// is left of its own once the hidden ones are dropped and those passed
// through are replaced by theirs.
class ReaderNode : public QAccessibleWidget
{
public:
    ReaderNode(QWidget *control, QAccessible::Role role);

    QAccessible::Role role() const override;
    // Qt tells readers of no change to a control whose interface is not
    // valid: a control they never meet is not (the lamp's frames show and
    // hide several times a second), nor is one while a change is made that
    // they are told of otherwise (TellReaders).
    bool isValid() const override
    {
        return QAccessibleWidget::isValid() && !HiddenWithin(widget()) && !widget()->property(QuietProperty).toBool();
    }

    QAccessibleInterface *parent() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    QWidgetList Children() const;
};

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
    SortForReading(widget(), shown);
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

// A control as a read-only text whose selection a reader reads and moves:
// what the two text controls share.
class TextReader : public ReaderNode, public QAccessibleTextInterface
{
public:
    TextReader(QWidget *control, bool multiLine)
        : ReaderNode(control, QAccessible::EditableText)
        , FMultiLine(multiLine)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State state = ReaderNode::state();
        state.readOnly = true;
        if (FMultiLine)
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
        const auto [from, to] = Selected();
        const bool any = index == 0 && from != to;
        *start = any ? from : 0;
        *end = any ? to : 0;
    }
    int selectionCount() const override
    {
        const auto [from, to] = Selected();
        return from != to ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }

protected:
    // The selection's start and end; alike where nothing is selected.
    virtual std::pair<int, int> Selected() const = 0;

private:
    bool FMultiLine;
};

// A bound as a read-only text: Qt's own view of a line edit also offers it
// for editing, read-only or not.
class BoundReader : public TextReader
{
public:
    explicit BoundReader(BoundEdit *edit)
        : TextReader(edit, false)
    {}

    BoundEdit *Edit() const { return static_cast<BoundEdit *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Edit()->text() : ReaderNode::text(t);
    }

    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return int(Edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QString text = Edit()->text();
        if (offset < 0 || offset >= text.size())
            return {};
        // The short numbers fit the edit: no scrolled text to allow for.
        const QFontMetrics fm = Edit()->fontMetrics();
        const QRect box = Edit()->contentsRect().marginsRemoved(Edit()->textMargins());
        const int left = box.left() + Edit()->TextIndent() + fm.horizontalAdvance(text.left(offset));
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

protected:
    std::pair<int, int> Selected() const override
    {
        return Edit()->hasSelectedText() ? std::pair(Edit()->selectionStart(), Edit()->selectionEnd())
                                         : std::pair(0, 0);
    }
};

// The box as a read-only text of one piece: QTextEdit's own view of it also
// shows its scroll parts, which this box never uses.
class RichEditReader : public TextReader
{
public:
    explicit RichEditReader(RichEdit *edit)
        : TextReader(edit, true)
    {}

    RichEdit *Edit() const { return static_cast<RichEdit *>(widget()); }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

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

protected:
    std::pair<int, int> Selected() const override
    {
        const QTextCursor c = Edit()->textCursor();
        return c.hasSelection() ? std::pair(c.selectionStart(), c.selectionEnd()) : std::pair(0, 0);
    }

private:
    int Clamped(int position) const { return qBound(0, position, characterCount()); }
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
        return new RichEditReader(edit);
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

void SetReaderName(QWidget *control, const QString &name)
{
    control->setAccessibleName(name);
}

namespace {

// Tells AT-SPI of a change of the control's name or description (which) as
// AT-SPI has it, the new text as the event's data, on the connection to the
// accessibility bus that Qt's bridge opened (and named "a11y"), so that it
// comes from the object readers know. Sent, not called: nothing waits for
// the bus.
void TellReaders(QWidget *control, QAccessible::Text which)
{
#if KAVLIN_ATSPI
    if (!QAccessible::isActive())
        return;
    QDBusConnection bus(QStringLiteral("a11y"));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
    if (!bus.isConnected() || !node)
        return;
    QDBusMessage event =
        QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(node)),
                                   QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    event << (which == QAccessible::Name ? QStringLiteral("accessible-name") : QStringLiteral("accessible-description"))
          << 0 << 0 << QVariant::fromValue(QDBusVariant(node->text(which))) << QVariantMap();
    bus.send(event);
#else
    Q_UNUSED(control);
    Q_UNUSED(which);
#endif
}

// Makes a change that TellReaders tells of, keeping Qt's own event from
// readers: Qt drops an event whose object's interface is not valid, and the
// control's is not while the change is made. (The one other hold on that
// event is an update handler, which takes every event from Qt's bridge and
// could hand the others back only through Qt's private classes.)
template <class Change> void Quietly(QWidget *control, Change change)
{
    control->setProperty(QuietProperty, true);
    change();
    control->setProperty(QuietProperty, false);
}

// Makes a change of the control's name or description (which), told to
// readers once. Where Qt's AT-SPI bridge sends such a change without the new
// text, the window tells it instead of Qt; elsewhere (a mended bridge, or
// Windows' UI Automation) Qt's own event is right and goes out.
template <class Change> void ChangeForReaders(QWidget *control, QAccessible::Text which, Change change)
{
    constexpr bool windowTells = KAVLIN_ATSPI && QtVersions::AtSpiChangeCarriesPath;
    if (!windowTells) {
        change();
        return;
    }
    Quietly(control, change);
    TellReaders(control, which);
}

// The mark of a reader's command: a modifier bit that no keyboard sets. The
// modifiers are what Qt's bridge keeps of a key that it hands on later.
constexpr auto ReaderCommandMark = Qt::KeyboardModifier(0x80000000);

} // namespace

void SetReaderDescription(QWidget *control, const QString &description)
{
    if (control->accessibleDescription() == description)
        return;
    ChangeForReaders(control, QAccessible::Description, [&] { control->setAccessibleDescription(description); });
}

void SetButtonText(QAbstractButton *button, const QString &text)
{
    if (button->text() == text)
        return;
    ChangeForReaders(button, QAccessible::Name, [&] { button->setText(text); });
}

void TReaderKeys::Note(QEvent *event)
{
#if KAVLIN_ATSPI
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // A key let go in another window never comes here.
        Down.clear();
        return;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return;
    }
    // The key as it comes from the keyboard, not the copy Qt's bridge hands
    // on later, which keeps the mark. Whether or not a reader listens: held
    // down, those keys are a reader's modifiers, no one else's.
    auto *key = static_cast<QKeyEvent *>(event);
    if (!event->spontaneous() || key->isAutoRepeat())
        return;
    if (key->key() == Qt::Key_CapsLock || key->key() == Qt::Key_Insert) {
        if (event->type() == QEvent::KeyPress)
            Down.insert(key->nativeScanCode());
        else
            Down.remove(key->nativeScanCode());
    } else if (!Down.isEmpty()) {
        key->setModifiers(key->modifiers() | ReaderCommandMark);
    }
#else
    Q_UNUSED(event);
#endif
}

bool IsReaderCommand(const QKeyEvent &key)
{
    return key.modifiers() & ReaderCommandMark;
}

void ShowAsGraphicToReaders(QWidget *control)
{
    control->setProperty(ReaderProperty, int(QAccessible::Graphic));
}

#else

// clang-format off
void ShowToReaders(QWidget *) {}
void HideFromReaders(QWidget *) {}
void PassThroughForReaders(QWidget *) {}
void SetReaderName(QWidget *, const QString &) {}
void SetReaderDescription(QWidget *, const QString &) {}
void SetButtonText(QAbstractButton *button, const QString &text) { button->setText(text); }
void ShowAsGraphicToReaders(QWidget *) {}
void TReaderKeys::Note(QEvent *) {}
bool IsReaderCommand(const QKeyEvent &) { return false; }
// clang-format on

#endif
