#include "platform/pending.h"

