// The referee server program.
#include "ServerMain.h"

int main(int argc, char *argv[])
{
    return runSkirmixServer(argc, argv);
}
