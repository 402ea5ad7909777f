#include "ReaderMirror.h"

#include "Interval.h"
#include "NumText.h"
#include "UpDown.h"

#include <QAbstractButton>
#include <QAccessibleInterface>
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

// Qt hands its events to one plain function: the mirror listening, and the
// handler that was there before it.
TReaderMirror *Listening = nullptr;
QAccessible::UpdateHandler Before = nullptr;

// The up-down arrows are the spin button's own parts: its ArrowUp and
// ArrowDown, as the window's Up and Down keys.
bool ArrowOfSpinButton(const QAccessibleInterface *iface)
{
    const auto *w = qobject_cast<const QWidget *>(iface->object());
    return w && qobject_cast<const UpDown *>(w->parentWidget());
}

TMirrorNode NodeOf(QAccessibleInterface *iface, QAccessible::Id parent, const QPoint &origin)
{
    const QAccessible::State state = iface->state();
    TMirrorNode node;
    node.Id = QAccessible::uniqueId(iface);
    node.Parent = parent;
    node.Place = iface->rect().translated(-origin);
    node.Disabled = state.disabled;
    // Where the window's Tab goes, and nowhere else (not into a question
    // box, which takes the focus only from a click): a reader's cursor
    // passing over the others leaves the focus where it is.
    const auto *control = qobject_cast<const QWidget *>(iface->object());
    node.Focusable = control && (control->focusPolicy() & Qt::TabFocus);
    node.Name = iface->text(QAccessible::Name);
    // A description that only repeats the name (a graph's hint) says nothing.
    if (const QString description = iface->text(QAccessible::Description); description != node.Name)
        node.Description = description;
    switch (iface->role()) {
    case QAccessible::Grouping:
        node.Role = QStringLiteral("group");
        break;
    case QAccessible::Button:
        node.Role = QStringLiteral("button");
        break;
    case QAccessible::Graphic:
        node.Role = QStringLiteral("img");
        break;
    case QAccessible::StaticText:
        node.Text = node.Name;
        node.Name.clear();
        break;
    case QAccessible::EditableText:
        if (QAccessibleTextInterface *text = iface->textInterface(); state.multiLine && text) {
            node.Text = text->text(0, text->characterCount());
        } else {
            // A bound: the window's only line of text, read-only, moved by
            // its arrows within the interval's range.
            node.Role = QStringLiteral("spinbutton");
            node.ValueText = iface->text(QAccessible::Value);
            node.Value = double(Kavlin::StrToFloat(node.ValueText));
            node.Lowest = Kavlin::TInterval::Lowest;
            node.Highest = Kavlin::TInterval::Highest;
        }
        break;
    default:
        break;
    }
    return node;
}

// False where a control's interface is invalid for the moment, and the
// control left out.
bool Collect(QAccessibleInterface *parent, QAccessible::Id parentId, const QPoint &origin,
             std::vector<TMirrorNode> &nodes)
{
    // The window's interfaces give their children in reading order.
    bool whole = true;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        if (child && !child->isValid()) {
            whole = false;
        } else if (child && !child->state().invisible && !ArrowOfSpinButton(child)) {
            nodes.push_back(NodeOf(child, parentId, origin));
            whole = Collect(child, nodes.back().Id, origin, nodes) && whole;
        }
    }
    return whole;
}

// The answer buttons carry the question as their description, the other
// buttons a hint that stays: a button's new description is the new
// question. Read from the view, not from the change's event, which Qt drops
// where the button's interface is not valid while the change is made
// (Readers.cpp keeps its broken one from AT-SPI so).
QString NewQuestion(const TMirrorView &before, const TMirrorView &now)
{
    for (const TMirrorNode &n : now.Nodes) {
        const auto was = std::find_if(before.Nodes.begin(), before.Nodes.end(),
                                      [&n](const TMirrorNode &m) { return m.Role == u"button" && m.Name == n.Name; });
        if (n.Role == u"button" && was != before.Nodes.end() && was->Description != n.Description)
            return n.Description;
    }
    return {};
}

} // namespace

TReaderMirror::TReaderMirror(QWidget *window)
    : QObject(window)
    , FWindow(window)
{
    Listening = this;
    Before = QAccessible::installUpdateHandler(&TReaderMirror::Notice);
    for (UpDown *arrows : window->findChildren<UpDown *>())
        connect(arrows, &UpDown::Click, this, [this] { FArrowPressed = true; });
    // The page's first view.
    FPending = true;
    QTimer::singleShot(0, this, &TReaderMirror::Flush);
}

TReaderMirror::~TReaderMirror()
{
    QAccessible::installUpdateHandler(Before);
    Listening = nullptr;
}

void TReaderMirror::Notice(QAccessibleEvent *event)
{
    if (Before)
        Before(event);
    if (Listening)
        Listening->Take();
}

void TReaderMirror::Take()
{
    // Any event may change what the page shows: the view is read afresh
    // once the batch is over, from the interfaces as they are then (the
    // event's own may be invalid by now, or gone).
    if (!FPending) {
        FPending = true;
        QTimer::singleShot(0, this, &TReaderMirror::Flush);
    }
}

void TReaderMirror::Flush()
{
    FPending = false;
    TMirrorView view = View();
    // A control left out, its interface invalid for a moment, is read
    // again soon, whether or not another event comes: the page is not shown
    // a window without it (whose element, focused, would take the page's
    // focus with it).
    if (!view.Whole && FRetries < 20) {
        ++FRetries;
        FPending = true;
        QTimer::singleShot(10, this, &TReaderMirror::Flush);
        return;
    }
    FRetries = 0;
    if (!FArrowPressed)
        view.Said = NewQuestion(FShown, view);
    FArrowPressed = false;
    if (view.Nodes == FShown.Nodes && view.Window == FShown.Window && view.Focus == FShown.Focus && view.Said.isEmpty())
        return;
    FShown = view;
    emit Updated(view);
}

TMirrorView TReaderMirror::View() const
{
    TMirrorView view;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(FWindow);
    const QRect frame = window->rect();
    view.Window = frame.translated(-FWindow->screen()->geometry().topLeft());
    view.Whole = Collect(window, 0, frame.topLeft(), view.Nodes);
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == FWindow) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focus);
        const QAccessible::Id id = iface ? QAccessible::uniqueId(iface) : 0;
        if (id && std::any_of(view.Nodes.begin(), view.Nodes.end(), [id](const TMirrorNode &n) { return n.Id == id; }))
            view.Focus = id;
    }
    return view;
}

QObject *TReaderMirror::Shown(QAccessible::Id id) const
{
    // Only what the page was shown: an id is Qt's handle to any object.
    if (std::none_of(FShown.Nodes.begin(), FShown.Nodes.end(), [id](const TMirrorNode &n) { return n.Id == id; }))
        return nullptr;
    QAccessibleInterface *iface = QAccessible::accessibleInterface(id);
    return iface ? iface->object() : nullptr;
}

void TReaderMirror::Press(QAccessible::Id id)
{
    auto *button = qobject_cast<QAbstractButton *>(Shown(id));
    if (!button || !button->isEnabled())
        return;
    if (button->focusPolicy() & Qt::ClickFocus)
        button->setFocus(Qt::MouseFocusReason);
    button->click();
}

void TReaderMirror::Focus(QAccessible::Id id)
{
    auto *control = qobject_cast<QWidget *>(Shown(id));
    if (control && control != QApplication::focusWidget() && control->isEnabled()
        && (control->focusPolicy() & Qt::TabFocus))
        control->setFocus(Qt::ShortcutFocusReason);
}
