// Program entry: until the station's main window exists, an empty window with the title.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Video Capture");
    window.resize(535, 335);
    window.show();
    return app.exec();
}
