// Access to the resources compiled into the server (pictures, and the
// resource files other areas keep under server/resources/, such as SQL
// templates).
#pragma once

// Registers the server's compiled-in resources (":/SkirmixServer.ico",
// ":/Resources/..."). Safe to call more than once.
void skirmixInitResources();
