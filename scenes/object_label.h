// The label of the hovered object: a text item near the pointer or at a fixed place.
#pragma once

struct Screen;

// Shows the hovered object's label at (x, y) of the view (-1: centred / near the bottom;
// both -2: following the pointer).
void ShowObjectLabel(int x, int y, Screen* screen);
// While the switch is 0 no label is changed and only text-line items are drawn (1 at start).
void SetObjectLabelSwitch(int on);
// Takes the label down so that it is built anew.
void HideObjectLabel(Screen* screen);
void ResetObjectLabel();
// Debug: the heap in use, written into the 1-bit overlay near the view's top-right corner.
void DebugShowFreeMemory(int show);
