#include <QApplication>

#include <csignal>

#include "app/frmmain.h"
#include "app/languages.h"
#include "app/looks.h"

int main(int argc, char* argv[])
{
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG and is reported where it
    // happens, rather than ending the program in the middle of its work.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // The system's language where the program has it, English otherwise.
    vantelo::installTranslations(QLocale::system(), &app);
    // Every window, the About box's too, shows the icon the desktop's menu entry names.
    QApplication::setWindowIcon(vantelo::appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orrindale.vantelo"));
    return vantelo::runApplication(app);
}
