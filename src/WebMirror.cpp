#include "WebMirror.h"

#include "ReaderMirror.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

using emscripten::val;

val Rect(const QRect &r)
{
    val a = val::array();
    for (int v : {r.x(), r.y(), r.width(), r.height()})
        a.call<void>("push", v);
    return a;
}

val Text(const QString &s)
{
    return val(s.toStdString());
}

// The view as the page's kavlinMirror takes it.
void ShowView(const TMirrorView &view)
{
    val nodes = val::array();
    for (const TMirrorNode &n : view.Nodes) {
        val node = val::object();
        node.set("id", n.Id);
        node.set("parent", n.Parent);
        node.set("role", Text(n.Role));
        node.set("name", Text(n.Name));
        node.set("text", Text(n.Text));
        node.set("description", Text(n.Description));
        if (!n.ValueText.isEmpty()) {
            node.set("valueText", Text(n.ValueText));
            node.set("value", n.Value);
            node.set("lowest", n.Lowest);
            node.set("highest", n.Highest);
        }
        node.set("place", Rect(n.Place));
        node.set("disabled", n.Disabled);
        node.set("focusable", n.Focusable);
        nodes.call<void>("push", node);
    }
    val shown = val::object();
    shown.set("window", Rect(view.Window));
    shown.set("nodes", nodes);
    shown.set("focus", view.Focus);
    shown.set("said", Text(view.Said));
    val page = val::global("kavlinMirror");
    if (page.typeOf().as<std::string>() == "function")
        page(shown);
}

// The page's calls, for the mirror of whichever window shows one.
template <void (TReaderMirror::*Call)(QAccessible::Id)> void ToMirror(QAccessible::Id id)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *mirror = window->findChild<TReaderMirror *>(QString(), Qt::FindDirectChildrenOnly))
            (mirror->*Call)(id);
    }
}

// The window to show to the page's readers, until the page shows it.
QPointer<QWidget> ToShow;

// Once the page shows the window: the window's first frame waits for none
// of the readers' work.
void StartMirror()
{
    QWidget *window = ToShow;
    ToShow = nullptr;
    if (!window)
        return;
    // Qt's platform here has no bridge to the browser's readers, so nothing
    // ever turns its readers' events on: on, for the mirror.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QObject::connect(new TReaderMirror(window), &TReaderMirror::Updated, &ShowView);
}

EMSCRIPTEN_BINDINGS(kavlin_mirror)
{
    emscripten::function("kavlinMirrorStart", &StartMirror);
    emscripten::function("kavlinMirrorPress", &ToMirror<&TReaderMirror::Press>);
    emscripten::function("kavlinMirrorFocus", &ToMirror<&TReaderMirror::Focus>);
}

} // namespace

void ShowToPage(QWidget *window)
{
    ToShow = window;
}
