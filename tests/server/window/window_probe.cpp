// The server program with its side windows opened right after the main
// window is shown (mini map, link statistics, offline modules, self-check),
// for the test that the program still ends cleanly when it is stopped.
#include "ServerMain.h"

#include "SkirmixServerForm.h"
#include "SkirmixServerTestAccess.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    return runSkirmixServer(argc, argv, [](SkirmixServer &window) {
        SkirmixServerTestAccess access(window);
        access.ui()->BTN_SHOW_MINIMAP->click();
        access.ui()->btn_statistics->click();
        access.ui()->BTN_SHOW_OFFLINE_MODEL->click();
        access.showSelfCheckWindow();
        std::printf("side windows open: %d\n", int(QApplication::topLevelWidgets().size()));
        std::fflush(stdout);
    });
}
