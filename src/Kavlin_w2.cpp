// Kavlin: narrows down the parameter of a utility function through a short
// dialogue and animates the family of utility curves still possible.
#include "Bitmap.h"
#include "Kavlin.h"
#include "Pictures.h"
#include "QtTexts.h"
#include "Readers.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPixmapCache>
#include <QScreen>
#include <QWindow>
#include <exception>

#ifdef Q_OS_WASM
#include "WebMirror.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <emscripten/bind.h>
#endif

namespace {

// An error escaping an event handler is shown in a message box and the
// program carries on, instead of ending the whole process. Every event is
// shown to the readers' keys first, before Qt's accessibility bridge takes
// the keys it hands to a screen reader.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        ReaderKeys.Note(event);
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
        }
        return false;
    }

private:
    TReaderKeys ReaderKeys;
};

#ifdef Q_OS_WASM
// The page scales the window down to fit a small viewport by its screen's
// factor: Qt's logical pixels are the page's CSS pixels divided by it, so
// the window keeps its layout and is drawn at its displayed size times the
// device pixel ratio, crisp. The page gives the first factor in
// QT_SCREEN_SCALE_FACTORS, and calls this whenever the factor or the device
// pixel ratio changes (the phone turned, the page zoomed), before it has Qt
// read the canvas's new size.
void SetScreenFactor(double factor)
{
    QHighDpiScaling::setScreenFactor(QGuiApplication::primaryScreen(), factor);
    // The style draws its frames into pictures at the application's ratio,
    // which Qt keeps until a screen changes, and keeps them by their size
    // alone: both afresh, or they come back blurred at the old ratio.
    QGuiApplicationPrivate::resetCachedDevicePixelRatio();
    QPixmapCache::clear();
    // Qt for WebAssembly sizes a window's backing store for a new device
    // pixel ratio by the window's size alone, as if no factor applied, and
    // keeps what was drawn in it: the store is sized here in the screen's
    // pixels, and the window told as when it moves to another screen,
    // which has it drawn afresh, graphs and all, at the new density.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (QBackingStore *store = window->backingStore())
            store->resize(window->size());
        if (QWindow *handle = window->windowHandle())
            emit handle->screenChanged(handle->screen());
    }
}

EMSCRIPTEN_BINDINGS(kavlin)
{
    emscripten::function("kavlinSetScreenFactor", &SetScreenFactor);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The system's own visual style, as the manifest asks for.
    QApplication::setStyle(QStringLiteral("windowsvista"));
#else
    QApplication::setStyle(QStringLiteral("Fusion"));
#endif
    TApplication app(argc, argv);
    InstallQtTexts(app);
    TApplication::setApplicationName(QStringLiteral("Kavlin"));
    TApplication::setDesktopFileName(QStringLiteral("kavlin"));
#ifndef Q_OS_WASM
    TApplication::setWindowIcon(Picture(QStringLiteral("kavlin")));
#else
    // A page shows no window icon (the manifest names the page's own).
    // A browser offers the program no faces of its own: it brings the
    // Liberation faces it names, in the styles it draws.
    for (const QString &face : QDir(QStringLiteral(":/fonts")).entryList())
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + face);
    TApplication::setFont(Kavlin::NamedFont(QStringLiteral("Arial")));
#endif

    TForm1 Form1;
    Form1.move(Form1.screen()->availableGeometry().center() - Form1.rect().center());
    Form1.show();
#ifdef Q_OS_WASM
    ShowToPage(&Form1);
#endif
    return app.exec();
}
