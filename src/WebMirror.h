#pragma once

class QWidget;

// Shows the window to the page's screen readers: the page (kavlin.html)
// lays its own elements over the canvas, which readers cannot look into,
// from what the window's accessible interfaces say (ReaderMirror.h), and
// hands a reader's clicks and focus back to the window; from when the page
// has shown the window (its kavlinMirrorStart) on.
void ShowToPage(QWidget *window);
