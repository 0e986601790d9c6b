#pragma once
// The hourglass while a handler works on the user-interface thread.

// The hourglass is one override cursor, not a stack: NormalCursor ends it
// however many BusyCursor calls came before (an import inside a scan shows
// it again). No-ops without a GUI application.
void BusyCursor();
void NormalCursor();

// The hourglass for the length of a scope, also one left by an exception.
class HourGlass {
 public:
  HourGlass() { BusyCursor(); }
  ~HourGlass() { NormalCursor(); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};
