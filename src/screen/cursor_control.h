// The three cursor shapes, set through the video BIOS as scan-line pairs.
#pragma once

// kind: 0 hidden, 1 normal, 2 tall.
void SetCursorShape(int kind);
void HideCursor();    // start line 20h: no cursor
void NormalCursor();  // lines 6-7, an underline
void BlockCursor();   // lines 3-7, the insert-mode cursor
