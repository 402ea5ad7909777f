// Kavlin: narrows down the parameter of a utility function through a short
// dialogue and animates the family of utility curves still possible.
#include "Bitmap.h"
#include "Kavlin.h"
#include "Pictures.h"
#include "QtTexts.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>
#include <exception>

namespace {

// An error escaping an event handler is shown in a message box and the
// program carries on, instead of ending the whole process.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
        }
        return false;
    }
};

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
    TApplication::setWindowIcon(Picture(QStringLiteral("kavlin")));
#ifdef Q_OS_WASM
    // A browser offers the program no faces of its own: it brings the
    // Liberation faces it names, in the styles it draws.
    for (const QString &face : QDir(QStringLiteral(":/fonts")).entryList())
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + face);
    TApplication::setFont(Kavlin::NamedFont(QStringLiteral("Arial")));
#endif

    TForm1 Form1;
    Form1.move(Form1.screen()->availableGeometry().center() - Form1.rect().center());
    Form1.show();
    return app.exec();
}
