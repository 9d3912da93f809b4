#include "scenes/pending.h"
