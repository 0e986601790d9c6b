/*
 * Declares TDisplay, which works on a shared CollectorContext and keeps its results in public
 * fields: the adapter's text facts and memory, the resolution and colour depth, the video BIOS
 * texts, the physical pixel sizes, five capability sets and a list of modes. GetInfo takes no
 * arguments and returns nothing, so what it gathers can only land in these fields.
 * GetWinNTDisplayInfo, GetWin9xDisplayInfo and GetVideoBIOSInfo hand back their results through
 * reference parameters. WriteSection is const and writes into a ScanText.
 */
#pragma once
// The display adapter (name, chip set, DAC, video memory), the video BIOS,
// the screen's capabilities and its display modes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/scan_text.h"

// Each capability enum names one flag; a std::set of it holds the flags present, ordered by
// enumerator value.
enum class TRasterCap {
  rcRequiresBanding, rcTranserBitmaps, rcBitmaps64K, rcSetGetDIBits, rcSetDIBitsToDevice, rcFloodfills,
  rcWindows2xFeatures, rcPaletteBased, rcScaling, rcStretchBlt, rcStretchDIBits,
};
enum class TCurveCap {
  ccCircles, ccPieWedges, ccChords, ccEllipses, ccWideBorders, ccStyledBorders, ccWideStyledBorders,
  ccInteriors, ccRoundedRects,
};
enum class TLineCap {
  lcPolylines, lcMarkers, lcMultipleMarkers, lcWideLines, lcStyledLines, lcWideStyledLines, lcInteriors,
};
enum class TPolygonCap {
  pcAltFillPolygons, pcRectangles, pcWindingFillPolygons, pcSingleScanlines, pcWideBorders,
  pcStyledBorders, pcWideStyledBorders, pcInteriors,
};
enum class TTextCap {
  tcCharOutPrec, tcStrokeOutPrec, tcStrokeClipPrec, tcCharRotation90, tcCharRotationAny,
  tcScaleIndependent, tcDoubledCharScaling, tcIntMultiScaling, tcAnyMultiExactScaling,
  tcDoubleWeightChars, tcItalics, tcUnderlines, tcStrikeouts, tcRasterFonts, tcVectorFonts,
  tcNoScrollUsingBlts,
};

// Video memory is a 64-bit count of bytes: cards have more than 4 GiB.
struct TDisplayInfo {
  // Out-parameter record for the two adapter readers; its fields match TDisplay's DAC, Chipset and
  // Memory.
  std::string DAC;
  std::string Chipset;
  int64_t Memory = 0;
};

class TDisplay {
 public:
  // Only a reference to the context is kept, so the context must outlive this object.
  explicit TDisplay(CollectorContext& ctx) : ctx_(ctx) {}
  void GetInfo();
  void WriteSection(ScanText& list) const;

  void GetWinNTDisplayInfo(const std::string& service, TDisplayInfo& info);
  void GetWin9xDisplayInfo(TDisplayInfo& info);
  void GetVideoBIOSInfo(std::string& version, std::string& date);

  std::string Adapter;
  std::string DAC;
  std::string Chipset;
  int64_t Memory = 0;
  int32_t HorzRes = 0;
  int32_t VertRes = 0;
  int32_t ColorDepth = 0;
  std::string BIOSVersion;
  std::string BIOSDate;
  std::string Technology;
  int32_t PixelWidth = 0;
  int32_t PixelHeight = 0;
  int32_t PixelDiagonal = 0;
  // All five sets start empty, so a flag missing from a set reads as an absent capability.
  std::set<TRasterCap> RasterCaps;
  std::set<TCurveCap> CurveCaps;
  std::set<TLineCap> LineCaps;
  std::set<TPolygonCap> PolygonCaps;
  std::set<TTextCap> TextCaps;
  std::vector<std::string> Modes;
  uint32_t FontResolution = 0;

 private:
  void readScreenCaps();
  void readModes();

  CollectorContext& ctx_;
  int32_t HorzSize = 0;
  int32_t VertSize = 0;
};
