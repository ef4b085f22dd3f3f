#include "ui/WindowedRun.h"

#include <QApplication>
#include <QMainWindow>

namespace qb::ui {

int RunWindowed(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillbay :: " QB_VERSION_STRING));
    window.resize(1124, 627);
    window.show();
    return app.exec();
}

}  // namespace qb::ui
