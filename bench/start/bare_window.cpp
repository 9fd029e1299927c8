// The start benchmark's reference: the least a Qt Widgets program does to put a window of the
// host's size on screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    return application.exec();
}
