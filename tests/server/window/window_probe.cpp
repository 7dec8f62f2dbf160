// The server program with one of the windows or boxes the referee meets
// opened right after the main window is shown, for the test that the program
// still ends cleanly when it is stopped while that window is open. The first
// argument names what is opened:
//   side     the side windows (mini map, link statistics, offline modules,
//            self-check) at once (the default)
//   none     nothing: a box the server raises on its own (the error box of a
//            missing event viewer) is what stays open
//   ready    the prompt that both teams are ready
//   win      the referee's win question
//   result   the round-result dialog
//   selfcheck, offline   the self-check window, the offline-module window
// Every top-level window that is shown is said on stdout as
// "shown: <class> <title>", so the test knows when it stands.
#include "ServerMain.h"

#include "SkirmixServerForm.h"
#include "SkirmixServerTestAccess.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class ShownWindows : public QObject {
protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        if (event->type() == QEvent::Show && obj->isWidgetType()) {
            auto *w = static_cast<QWidget *>(obj);
            if (w->isWindow()) {
                std::printf("shown: %s %s\n", w->metaObject()->className(), qUtf8Printable(w->windowTitle()));
                std::fflush(stdout);
            }
        }
        return QObject::eventFilter(obj, event);
    }
};

void openSideWindows(SkirmixServerTestAccess &access)
{
    access.ui()->BTN_SHOW_MINIMAP->click();
    access.ui()->btn_statistics->click();
    access.ui()->BTN_SHOW_OFFLINE_MODEL->click();
    access.showSelfCheckWindow();
    std::printf("side windows open: %d\n", int(QApplication::topLevelWidgets().size()));
    std::fflush(stdout);
}

// The three-minute preparation starts and both teams report ready.
void reportTeamsReady(SkirmixServer &window)
{
    // Asked, not started on its own.
    SkirmixServerTestAccess(window).ui()->cb_autoStart_onReady->setChecked(false);
    QMetaObject::invokeMethod(&window, "on_BTN_3MIN_clicked");
    ClientItem ready;
    ready.loggedIn = true;
    ready.ready = true;
    for (int index : {1, 6}) {
        ready.name = QStringLiteral("team client %1").arg(index);
        window.onReceiveSocketInfo(ready, index);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const char *const what = argc > 1 ? argv[1] : "side";
    ShownWindows shown;
    return runSkirmixServer(argc, argv, [what, &shown](SkirmixServer &window) {
        qApp->installEventFilter(&shown);
        SkirmixServerTestAccess access(window);
        // Boxes run their own event loop: each is opened from the main
        // loop, as a click of the referee would be (the slot of the button
        // is called, whether or not the button is enabled at this point).
        const auto later = [&window](std::function<void()> fn) { QTimer::singleShot(0, &window, fn); };
        if (!std::strcmp(what, "side")) {
            openSideWindows(access);
        } else if (!std::strcmp(what, "ready")) {
            later([&window] {
                reportTeamsReady(window);
            });
        } else if (!std::strcmp(what, "win")) {
            later([&window] { QMetaObject::invokeMethod(&window, "on_BTN_RED_WIN_clicked"); });
        } else if (!std::strcmp(what, "result")) {
            later([&window] {
                SkirmixServerTestAccess(window).gameStatus().game_state = GAME_STATE_VALIDATING;
                emit window.s_showConfirmDlg();
            });
        } else if (!std::strcmp(what, "selfcheck")) {
            // A self-check of the radio links finds every robot missing.
            later([&window] {
                SkirmixServerTestAccess a(window);
                a.ui()->selfcheck->setChecked(true);
                a.ui()->selfcheck_wifi->setChecked(true);
                a.runSelfCheck();
            });
        } else if (!std::strcmp(what, "offline")) {
            later([&window] { SkirmixServerTestAccess(window).ui()->BTN_SHOW_OFFLINE_MODEL->click(); });
        }
    });
}
