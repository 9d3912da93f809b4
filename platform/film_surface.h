// The film surface of the display device: a YUY2 buffer (for each pair of pixels the bytes Y'0,
// Cb', Y'1, Cr') that MJPG frames are decoded into when the option film_yuy2 is on, and its blit
// to a box of the primary image, converted to the display's pixels with the nearest-pixel
// stretch of the work surface's blit. The display is software, so the surface is plain memory
// and every copy it is asked for can be made; the device's film-stretch flag stays 1 unless a
// stretching copy fails.
#pragma once
#include <cstdint>

// Makes the film surface of width x height (a previous one is released first); 1 ok, 0 failed
// (reported as "YUY2 Film Surface:"). With test the surface is tried at once: a copy of 10 x 10
// to the primary image ("YUY2 Surface Blt:", a failure releases it and gives 0) and a stretch
// of it to 20 x 20 ("YUY2 Surface StretchBlt:", a failure clears the film-stretch flag).
int CreateFilmSurface(int width, int height, int test);
void ReleaseFilmSurface();
// The surface's rows to decode into, nullptr when there is none.
uint8_t* LockFilmSurface(int* pitch, int* width, int* height);
// A rectangle of the film surface into the box (left, top, right, bottom) of the primary image,
// stretched when the sizes differ and clipped to the image. An 8-bit display needs the film's
// palette map (media/film_player.h). DD_OK, or the DirectDraw result of the failure.
uint32_t BltFilmSurfaceToPrimary(int sourceX, int sourceY, int sourceW, int sourceH, int left, int top, int right,
                                 int bottom, const uint8_t* paletteMap);
// 1 while films may be stretched through the film surface.
int GetFilmStretch();
// No surface and the flag 1 again (the display's reset).
void ResetFilmSurface();
