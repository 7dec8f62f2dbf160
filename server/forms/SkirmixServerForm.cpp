// Compiles the generated form once, so that a fault in it shows when the
// form library is built and not only in its first user.
#include "SkirmixServerForm.h"
