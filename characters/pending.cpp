#include "characters/pending.h"
