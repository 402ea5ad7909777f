// A window of Kavlin's size with one label and nothing else. The label's
// text can be selected, so that a browser test sees a click and a key reach
// the program.
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The one face the build brings, as Kavlin registers its own.
    for (const QString &face : QDir(QStringLiteral(":/fonts")).entryList())
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + face);
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
    QWidget window;
    window.setFixedSize(826, 546);
    QLabel label(QStringLiteral("Kavlin"), &window);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.move(20, 20);
    window.show();
    return app.exec();
}
