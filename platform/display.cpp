#include "platform/display.h"

DisplayState Display;
