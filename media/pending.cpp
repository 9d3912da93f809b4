#include "media/pending.h"
