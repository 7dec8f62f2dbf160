// Access to the pictures compiled into the server.
#pragma once

// Registers the server's compiled-in resources (":/SkirmixServer.ico",
// ":/Resources/..."). Safe to call more than once.
void skirmixInitResources();
