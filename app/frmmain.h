#pragma once
#include <QApplication>
#include <QMainWindow>

namespace vantelo {
int runApplication(QApplication& app);
}
