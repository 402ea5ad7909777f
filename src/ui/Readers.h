#pragma once

#include <QSet>

class QAbstractButton;
class QEvent;
class QKeyEvent;
class QString;
class QWidget;

// Screen readers. A window shown to them through ShowToReaders presents what
// a reader needs: a control hidden from readers is left out (a decoration,
// or a piece of a composed caption whose meaning a named control carries),
// and a control that readers pass through (a frame, a scroll area) is
// replaced by its own children.
// Where Qt has no accessibility (the web build) they do nothing.
void ShowToReaders(QWidget *window);
void HideFromReaders(QWidget *control);
void PassThroughForReaders(QWidget *control);
// The name a reader gives a control.
void SetReaderName(QWidget *control, const QString &name);
// What a reader says of a control after its name; a change is announced
// where the control has the focus.
void SetReaderDescription(QWidget *control, const QString &description);
// A button's new caption, its name for readers: announced as that.
void SetButtonText(QAbstractButton *button, const QString &text);
// A picture that carries information, such as a graph.
void ShowAsGraphicToReaders(QWidget *control);

// A screen reader's own commands. Orca takes a key pressed while its
// modifier is held (Insert, or Caps Lock on its laptop layout) for itself,
// but where it answers the accessibility bus late, Qt hands the key on to
// the window all the same (after 100 ms, in 6.4 and 6.8 alike). TReaderKeys,
// shown every event before Qt's bridge sees it, marks such a key as it
// happens; IsReaderCommand tells the window later that the key was the
// reader's.
class TReaderKeys
{
public:
    void Note(QEvent *event);

private:
    QSet<quint32> Down; // the readers' modifier keys held, by key code
};
bool IsReaderCommand(const QKeyEvent &key);
