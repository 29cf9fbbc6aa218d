#include <QApplication>

#include "app/frmmain.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return vantelo::runApplication(app);
}
