#pragma once

#include <QAccessible>
#include <QObject>
#include <QRect>
#include <QString>
#include <vector>

class QWidget;

// The window for a page that draws it on a canvas, which screen readers
// cannot look into (the web build): the page lays an element of its own
// over each control a reader meets in the window, made from the window's
// own accessible interfaces (Readers.h), so that readers find there the
// names, values and texts the desktop's readers get.

// One control, as the page's element for it.
struct TMirrorNode
{
    QAccessible::Id Id = 0;
    QAccessible::Id Parent = 0; // 0 for a control of the window itself
    // Its ARIA role: "group", "spinbutton", "button" or "img"; none for a
    // text, which reads as Text under the heading Name.
    QString Role;
    QString Name;
    QString Text;
    QString Description;
    // A spin button's value: its text, its number and the limits.
    QString ValueText;
    double Value = 0, Lowest = 0, Highest = 0;
    QRect Place; // in the window
    bool Disabled = false;
    bool Focusable = false;
    bool operator==(const TMirrorNode &) const = default;
};

struct TMirrorView
{
    QRect Window; // on its screen
    // Depth first, each parent before its children, siblings in reading
    // order: by rows, then from the left.
    std::vector<TMirrorNode> Nodes;
    QAccessible::Id Focus = 0; // the node whose control has Qt's focus
    // A new question, to be said once: an answer, an undo, a redo or a
    // switch gave it (not an arrow, whose bound's value says enough).
    QString Said;
    bool Whole = true; // false: a control's interface was invalid, and left out
};

// Follows the window's accessibility events and tells, after each batch of
// them that changed what the page shows, the view anew. Qt sends those
// events only while QAccessible::isActive(), which its platform decides:
// the owner makes it so.
class TReaderMirror : public QObject
{
    Q_OBJECT

public:
    explicit TReaderMirror(QWidget *window);
    ~TReaderMirror() override;

    TMirrorView View() const;
    // A reader's click on a node's element: what a click on its control
    // does, with the focus a click gives.
    void Press(QAccessible::Id id);
    // The page's focus came to a node's element, not from Qt: Qt's focus
    // goes to its control, with the frame that keyboard focus shows.
    void Focus(QAccessible::Id id);

signals:
    void Updated(const TMirrorView &view);

private:
    static void Notice(QAccessibleEvent *event);
    void Take();
    void Flush();
    QObject *Shown(QAccessible::Id id) const;

    QWidget *FWindow;
    bool FPending = false;
    bool FArrowPressed = false;
    int FRetries = 0;
    TMirrorView FShown;
};
