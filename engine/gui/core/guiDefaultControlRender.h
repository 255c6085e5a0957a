// The border and box painters every control class uses with its profile:
// drawn border styles, raised, lowered and inset boxes, and frames cut from a
// profile's bitmap array. Coordinates are screen pixels.
#pragma once

#include "core/color.h"
#include "math/mRect.h"

class GuiControlProfile;

// By the profile's border: 1 to 5 drawn styles, -1 eight-piece frame, -2
// nine-piece frame, -3 three-piece bar; anything else draws nothing.
void drawProfileBorder(const RectI& bounds, GuiControlProfile* profile);
void drawFramedFill(const RectI& bounds, const ColorI& frameColor, const ColorI& fillColor);
void drawProfileFramedFill(const RectI& bounds, GuiControlProfile* profile);
void drawRaisedBox(const RectI& bounds, GuiControlProfile* profile);
void drawLoweredBox(const RectI& bounds, GuiControlProfile* profile);
void drawInsetBox(const RectI& bounds, GuiControlProfile* profile);
// Pieces 0..7 of the bitmap array around the rectangle; the inside is left.
void drawEightPieceBitmap(const RectI& bounds, GuiControlProfile* profile);
// Group n (1-based) of nine pieces, from piece 9 (n - 1).
void drawNinePieceBitmap(const RectI& bounds, S32 group, GuiControlProfile* profile);
// Nine pieces from piece firstPiece.
void drawNinePieceBitmapAt(const RectI& bounds, S32 firstPiece, GuiControlProfile* profile);
// Group n (1-based) of three pieces (left cap, middle, right cap).
void drawThreePieceBitmap(const RectI& bounds, S32 group, GuiControlProfile* profile);
