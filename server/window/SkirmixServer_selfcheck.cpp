// The robot module self-check run before a match.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

void SkirmixServer::resetSelfCheck() {}
void SkirmixServer::runSelfCheck() {}
void SkirmixServer::onIngoreCurrentCheckItem() {}
