// Moved to tests/fixtures/temp_folder.h (kept for the fixtures that still name this path).
#pragma once
#include "tests/fixtures/temp_folder.h"
