#include "builtins/pending.h"

