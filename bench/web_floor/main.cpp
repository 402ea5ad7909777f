// A window of Kavlin's size with one label and nothing else. The label's
// text can be selected, so that a browser test sees a click and a key reach
// the program.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(826, 546);
    QLabel label(QStringLiteral("Kavlin"), &window);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label.move(20, 20);
    window.show();
    return app.exec();
}
