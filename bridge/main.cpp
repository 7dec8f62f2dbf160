/*
 * Hands the command line to linkrelay_main and returns its result.
 */
#include "wifimain.h"

int main(int argc, char **argv)
{
    return linkrelay_main(argc, argv);
}
