#include "core/options.h"

EngineOptions Options;

void ResetOptions() { Options = EngineOptions{}; }
