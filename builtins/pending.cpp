#include "builtins/pending.h"
