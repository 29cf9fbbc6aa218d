#include "app/frmmain.h"

namespace vantelo {
int runApplication(QApplication& app)
{
    QMainWindow w;
    w.show();
    return app.exec();
}
}
