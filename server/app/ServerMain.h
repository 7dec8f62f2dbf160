// The whole life of the referee server process: start-up, the referee
// window's event loop and the orderly end. main() is this call; test
// programs pass afterShow to act on the shown window.
#pragma once

#include "SkirmixServer.h"

#include <functional>

int runSkirmixServer(int argc, char *argv[], const std::function<void(SkirmixServer &)> &afterShow = {});
