#include "graphics/pending.h"
