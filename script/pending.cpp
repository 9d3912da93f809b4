#include "script/pending.h"
