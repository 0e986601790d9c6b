/*
 * Implements the stream classes, the protection chain's transform paths, the text formats and the
 * byte routines that the hash and cipher classes share. Every TransformFile, TransformString and
 * TransformBuffer call funnels into BeginTransform, one or more TransformChunk calls, then
 * EndTransform, and EndTransform runs even when a chunk throws. The base versions of these three
 * only pass the call on to the next protection, so a subclass overrides them to do its work. Text
 * formats are singleton objects kept in a function-local registry and looked up by FormatId. The
 * byte-swap variant is picked once, during static initialization, from the processor level.
 */
#include "cipher/cryptutil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qzcrypt {

// ---------------------------------------------------------------- streams

void TMemoryStream::setPosition(std::int64_t pos) { pos_ = pos < 0 ? 0 : pos; }

// Reads stop at the end of the data. A position at or past the end yields 0, and a count of 0 or
// less also yields 0.
std::int64_t TMemoryStream::read(void* buffer, std::int64_t count) {
  if (count <= 0 || pos_ >= size()) return 0;
  const std::int64_t n = std::min(count, size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

// Writing past the end grows the string, and std::string::resize fills any gap with zero bytes.
// For example, size 4 with position 6 and count 2 gives size 8, with bytes 4 and 5 set to zero.
std::int64_t TMemoryStream::write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > size()) data_.resize(static_cast<std::size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ += count;
  return count;
}

// The mode 0666 only matters for Create, and it is still reduced by the process umask. O_TRUNC
// empties an existing file at open time.
TFileStream::TFileStream(const std::string& name, FileMode mode) : name_(name) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::OpenRead: flags |= O_RDONLY; break;
    case FileMode::OpenReadWrite: flags |= O_RDWR; break;
    case FileMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  fd_ = ::open(name.c_str(), flags, 0666);
  if (fd_ < 0) {
    const char* what = mode == FileMode::Create ? "Cannot create file \"" : "Cannot open file \"";
    throw EProtection(what + name + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// A failed fstat reports size 0, which the transforms treat as an empty file.
std::int64_t TFileStream::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TFileStream::read(void* buffer, std::int64_t count) {
  // Fill the whole request unless the file ends: a short read in the middle
  // would look like the end of the data to the cipher's final-block rule.
  std::int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    // pread reads at an explicit offset and leaves the descriptor's own offset alone, so pos_ is
    // the only position this stream has.
    const ssize_t n = ::pread(fd_, p + done, static_cast<std::size_t>(count - done), pos_ + done);
    // An interrupted call is retried with the same offset, since no bytes were taken.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EProtection("Stream read error: " + name_ + ": " + std::strerror(errno));
    if (n == 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

std::int64_t TFileStream::write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, p + done, static_cast<std::size_t>(count - done), pos_ + done);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as an error here, so the loop cannot spin forever without making
    // progress.
    if (n <= 0) throw EProtection("Stream write error: " + name_ + ": " + std::strerror(errno));
    done += n;
  }
  pos_ += done;
  return done;
}

void TFileStream::truncateHere() {
  if (::ftruncate(fd_, pos_) != 0)
    throw EProtection("Stream write error: " + name_ + ": " + std::strerror(errno));
}

// ---------------------------------------------------------------- protection

TProtection::TProtection(std::shared_ptr<TProtection> next) : next_(std::move(next)) {}

TProtection::~TProtection() = default;

// The walk goes down the new chain, so a ring is caught before it is made. For example, with A
// linked to B, calling B.SetNextProtection(A) reaches B through A's link and throws, and B's old
// link stays.
void TProtection::SetNextProtection(std::shared_ptr<TProtection> p) {
  if (p == next_) return;
  for (const TProtection* q = p.get(); q; q = q->next_.get())
    if (q == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  next_ = std::move(p);
}

// The base transform steps do nothing themselves; they pass each call on down the chain so that
// every linked object sees it.
void TProtection::BeginTransform(TransformAction action) {
  if (next_) next_->BeginTransform(action);
}

void TProtection::EndTransform(TransformAction action) {
  if (next_) next_->EndTransform(action);
}

void TProtection::TransformChunk(std::uint8_t* data, std::int64_t length, TransformAction action) {
  if (next_) next_->TransformChunk(data, length, action);
}

// The buffer is changed in place as one chunk. The size comes back unchanged, whatever the chain
// did.
std::int64_t TProtection::TransformBuffer(void* buffer, std::int64_t size, TransformAction action) {
  BeginTransform(action);
  try {
    TransformChunk(static_cast<std::uint8_t*>(buffer), size, action);
  } catch (...) {
    EndTransform(action);
    throw;
  }
  EndTransform(action);
  return size;
}

// A null source does nothing, and it does not call BeginTransform either.
void TProtection::TransformStream(TStream* source, TStream* dest, std::int64_t size, TransformAction action) {
  if (!source) return;
  if (!dest) dest = source;
  if (size < 0) {
    size = source->size();
    source->setPosition(0);
  }
  BeginTransform(action);
  try {
    // Work goes in pieces of 4096 bytes. For example, 10000 bytes become chunks of 4096, 4096 and
    // 1808, and the last piece may be shorter than a cipher block.
    constexpr std::int64_t kChunk = 4096;
    std::vector<std::uint8_t> buffer(kChunk, 0);
    std::int64_t destPos = dest->position();
    std::int64_t sourcePos = source->position();
    // Calc only feeds the data to the chain, so the destination is neither positioned nor written.
    if (action == taCalc) {
      while (size > 0) {
        const std::int64_t n = source->read(buffer.data(), std::min(size, kChunk));
        if (n <= 0) break;
        TransformChunk(buffer.data(), n, taCalc);
        size -= n;
      }
    } else {
      // Both positions are restored before every read and write, so one
      // stream can be source and destination.
      while (size > 0) {
        source->setPosition(sourcePos);
        const std::int64_t n = source->read(buffer.data(), std::min(size, kChunk));
        sourcePos = source->position();
        // A read of 0 ends the loop early, so a stream shorter than size ends the transform at its
        // true end.
        if (n <= 0) break;
        TransformChunk(buffer.data(), n, action);
        dest->setPosition(destPos);
        dest->write(buffer.data(), n);
        destPos = dest->position();
        size -= n;
      }
    }
  } catch (...) {
    EndTransform(action);
    throw;
  }
  EndTransform(action);
}

namespace {

// True when both names lead to one file (links, "./a" and "a", and so on).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // If either name cannot be stat'ed, the answer is false. A destination that does not exist yet
  // is therefore never the same file as the source.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void TProtection::TransformFile(const std::string& sourceName, const std::string& destName, TransformAction action) {
  // Calc reads the source and writes nothing, so the destination name is ignored.
  if (action == taCalc) {
    TFileStream source(sourceName, FileMode::OpenRead);
    TransformStream(&source, &source, source.size(), action);
    return;
  }
  // A blank name (after trimming) and the source's own file both mean in place: the source is
  // opened read-write and overwritten chunk by chunk.
  const bool inPlace = plat::trimAnsi(destName).empty() || sameFile(sourceName, destName);
  if (inPlace) {
    TFileStream source(sourceName, FileMode::OpenReadWrite);
    TransformStream(&source, &source, source.size(), action);
    return;
  }
  TFileStream source(sourceName, FileMode::OpenRead);
  // What can refuse the transform (an unkeyed cipher) refuses it before the
  // destination is created or emptied.
  BeginTransform(action);
  EndTransform(action);
  TFileStream dest(destName, FileMode::Create);
  // On failure the new file is cut at the last write position and the exception is rethrown. A
  // truncation error must not hide the first error, so it is swallowed.
  try {
    TransformStream(&source, &dest, source.size(), action);
  } catch (...) {
    try {
      dest.truncateHere();
    } catch (...) {
    }
    throw;
  }
  dest.truncateHere();
}

// Empty text returns empty at once and never calls the chain's Begin or End.
std::string TProtection::TransformString(std::string_view text, TransformAction action, int formatId) {
  if (text.empty()) return {};
  // Decode turns formatted text into bytes before the transform, while encode formats the result
  // afterwards. A formatId of -1 resolves to the default format.
  TMemoryStream stream(action == taDecode ? DecodeFormattedText(text, formatId) : std::string(text));
  TransformStream(&stream, &stream, stream.size(), action);
  if (action == taDecode) return stream.bytes();
  return EncodeFormattedText(stream.bytes(), formatId);
}

// ---------------------------------------------------------------- string formats

namespace {

// Each table starts with the 16 digits in output case, then "X" and "$" as prefix marks. The
// separators after them are only accepted as input and never produced.
constexpr std::string_view kHexAlphabet =
    "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
constexpr std::string_view kHexLAlphabet =
    "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";
// The first 64 characters are the output digits and the 65th is the pad "=". The rest are
// separators that decoding skips.
constexpr std::string_view kMime64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="
    " $()[]{},;:-_\\*\"'\t\n\r";

static_assert(kHexAlphabet.size() == 48);
static_assert(kHexLAlphabet.size() == 48);
static_assert(kMime64Alphabet.size() == 85);

}  // namespace

std::string TStringFormat::TextToBytes(std::string_view text) const { return std::string(text); }
std::string TStringFormat::BytesToText(std::string_view bytes) const { return std::string(bytes); }
std::string TStringFormat::FormatName() const {
  // A derived format that does not name itself shows its short class name.
  return ClassName() == "TStringFormat" ? "copy Input to Output" : ShortClassName(ClassName());
}
// The plain copy format accepts any data in both directions.
bool TStringFormat::Accepts(std::string_view, int) const { return true; }
const TStringFormat* TStringFormat::classRef() {
  static const TStringFormat instance;
  return &instance;
}

std::string_view TStringFormat_HEX::Alphabet() const { return kHexAlphabet; }
std::string_view TStringFormat_HEXL::Alphabet() const { return kHexLAlphabet; }
std::string_view TStringFormat_MIME64::Alphabet() const { return kMime64Alphabet; }

// Only text-to-bytes input is checked, against every character of Alphabet(). MIME64 inherits this
// check and, through the virtual Alphabet(), checks against its own 85-character table.
bool TStringFormat_HEX::Accepts(std::string_view data, int direction) const {
  if (direction != 1) return true;
  const std::string_view table = Alphabet();
  return std::all_of(data.begin(), data.end(), [&](char c) { return table.find(c) != std::string_view::npos; });
}

std::string TStringFormat_HEX::BytesToText(std::string_view bytes) const {
  const std::string_view table = Alphabet();
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: the byte 0x3C gives "3C" in HEX and "3c" in HEXL.
    out.push_back(table[b >> 4]);
    out.push_back(table[b & 15]);
  }
  return out;
}

std::string TStringFormat_HEX::TextToBytes(std::string_view text) const {
  const std::string_view table = Alphabet();
  const std::string_view marks = table.substr(0, 18);  // 16 digits, "X", "$"
  const std::string_view digits = table.substr(0, 16);
  std::string out;
  int high = -1;
  bool prefixSeen = false;
  for (char c : text) {
    std::size_t i = marks.find(c);
    // Digits of either case count in both tables (the lower-case table would
    // otherwise skip "A" to "F" that its own Accepts lets through).
    if (i == std::string_view::npos) i = digits.find(plat::upperAscii(c));
    if (i == std::string_view::npos) i = digits.find(plat::lowerAscii(c));
    if (i == std::string_view::npos) continue;
    // Two digits make one byte. For example, "0A1" yields the byte 0x0A, and the lone trailing "1"
    // is dropped because it never finds a partner.
    if (i < 16) {
      if (high < 0) {
        high = static_cast<int>(i);
      } else {
        out.push_back(static_cast<char>((high << 4) | static_cast<int>(i)));
        high = -1;
      }
    } else if (!prefixSeen) {
      // "$" or "X" marks a prefix: the first one drops what came before it.
      prefixSeen = true;
      out.clear();
      high = -1;
    }
  }
  return out;
}

std::string TStringFormat_MIME64::BytesToText(std::string_view bytes) const {
  const std::string_view table = Alphabet();
  std::string out;
  // Every 3 bytes become 4 characters, and a partial group is rounded up. For example, 4 bytes
  // reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(table[(v >> 6) & 63]);
    out.push_back(table[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // The tail is padded: 1 leftover byte gives 2 digits and "==", and 2 leftover bytes give 3
  // digits and "=".
  if (rest > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(rest == 2 ? table[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Each group of four counted characters (digits and "=") gives three bytes
// less one per "="; separators count for nothing, so wrapped text decodes
// like the same text on one line. A short last group is padded with "=".
std::string TStringFormat_MIME64::TextToBytes(std::string_view text) const {
  // The 64 digits plus "=" are counted. Everything else in the alphabet is a separator and is
  // skipped.
  const std::string_view digits = Alphabet().substr(0, 65);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t value = 0;
  int counted = 0;
  int pads = 0;
  auto flush = [&] {
    const char group[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
    // Each pad removes one byte from the group. For example, "AB==" counts 4 with 2 pads and
    // appends 1 byte.
    out.append(group, static_cast<std::size_t>(std::max(0, 3 - pads)));
    value = 0;
    counted = 0;
    pads = 0;
  };
  for (char c : text) {
    const std::size_t i = digits.find(c);
    if (i == std::string_view::npos) continue;
    value <<= 6;
    if (i < 64)
      value |= static_cast<std::uint32_t>(i);
    else
      ++pads;
    if (++counted == 4) flush();
  }
  // A group cut short is filled with pads. For example, 2 counted characters get 2 pads and give 1
  // byte, the same as the text "AB==".
  if (counted > 0) {
    while (counted < 4) {
      value <<= 6;
      ++pads;
      ++counted;
    }
    flush();
  }
  return out;
}

// XX inherits both of these throwing methods, so neither coding works, although both ids resolve.
std::string TStringFormat_UU::TextToBytes(std::string_view) const {
  throw EStringFormat(FormatName() + " is not implemented.");
}
std::string TStringFormat_UU::BytesToText(std::string_view) const {
  throw EStringFormat(FormatName() + " is not implemented.");
}

const TStringFormat* TStringFormat_HEX::classRef() {
  static const TStringFormat_HEX instance;
  return &instance;
}
const TStringFormat* TStringFormat_HEXL::classRef() {
  static const TStringFormat_HEXL instance;
  return &instance;
}
const TStringFormat* TStringFormat_MIME64::classRef() {
  static const TStringFormat_MIME64 instance;
  return &instance;
}
const TStringFormat* TStringFormat_UU::classRef() {
  static const TStringFormat_UU instance;
  return &instance;
}
const TStringFormat* TStringFormat_XX::classRef() {
  static const TStringFormat_XX instance;
  return &instance;
}

namespace {

// The registry is built on first use, so lookups from other static initializers find it filled.
std::vector<TStringFormatClass>& formatRegistry() {
  static std::vector<TStringFormatClass> registry = {
      TStringFormat::classRef(),        TStringFormat_HEX::classRef(), TStringFormat_HEXL::classRef(),
      TStringFormat_MIME64::classRef(), TStringFormat_UU::classRef(),  TStringFormat_XX::classRef()};
  return registry;
}

}  // namespace

// A class with the id of a registered one replaces it in its old slot; otherwise it is appended. A
// null class or an id of -1 is skipped.
void AddStringFormats(std::initializer_list<TStringFormatClass> classes) {
  auto& registry = formatRegistry();
  for (TStringFormatClass cls : classes) {
    if (!cls || cls->FormatId() == -1) continue;
    auto it = std::find_if(registry.begin(), registry.end(),
                           [&](TStringFormatClass r) { return r->FormatId() == cls->FormatId(); });
    if (it != registry.end())
      *it = cls;
    else
      registry.push_back(cls);
  }
}

// A copy is returned, so later registrations do not change a list already handed out.
std::vector<TStringFormatClass> stringFormats() { return formatRegistry(); }

// A -1 means the default id (4196, MIME64). An unknown id gives null here, and requireFormat turns
// that null into an EStringFormat.
TStringFormatClass FindStringFormat(int formatId) {
  if (formatId == -1) formatId = DefaultFormatId;
  for (TStringFormatClass cls : formatRegistry())
    if (cls->FormatId() == formatId) return cls;
  return nullptr;
}

namespace {

TStringFormatClass requireFormat(int formatId) {
  TStringFormatClass cls = FindStringFormat(formatId);
  if (!cls) throw EStringFormat("String Format \"" + std::to_string(formatId) + "\" not exists.");
  return cls;
}

}  // namespace

std::string DecodeFormattedText(std::string_view text, int formatId) {
  // A formatId of 0 or empty input returns empty without looking up any format.
  if (formatId == 0 || text.empty()) return {};
  TStringFormatClass cls = requireFormat(formatId);
  if (!cls->Accepts(text, 1)) throw EStringFormat("Input is not an valid " + cls->FormatName() + " Format.");
  return cls->TextToBytes(text);
}

std::string EncodeFormattedText(std::string_view bytes, int formatId) {
  if (formatId == 0 || bytes.empty()) return {};
  TStringFormatClass cls = requireFormat(formatId);
  if (!cls->Accepts(bytes, 0)) throw EStringFormat("Input can not be convert to " + cls->FormatName() + " Format.");
  return cls->BytesToText(bytes);
}

// ---------------------------------------------------------------- byte routines

namespace {

// Builds the right-shifting, table-driven CRC table, one entry per byte value. The 16-bit table
// below is built the same way with its own constant.
constexpr std::array<std::uint32_t, 256> makeCrc32Table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
  std::array<std::uint16_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<std::uint16_t>(c);
  }
  return t;
}

// Built at compile time, so they are ready for any static initializer.
constexpr std::array<std::uint32_t, 256> kCrc32Table = makeCrc32Table();
constexpr std::array<std::uint16_t, 256> kCrc16Table = makeCrc16Table();

}  // namespace

// No inversion is done at the start or end, so the caller supplies both. Because null or a
// non-positive length leaves crc unchanged, running over pieces in turn equals one run over the
// whole.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int64_t length) {
  if (!data || length <= 0) return crc;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
  return crc;
}

std::uint16_t Crc16Update(std::uint16_t crc, const void* data, std::int64_t length) {
  if (!data || length <= 0) return crc;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::int64_t i = 0; i < length; ++i)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

void XorBytes(const void* a, const void* b, std::int64_t count, void* destination) {
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  auto* pd = static_cast<std::uint8_t*>(destination);
  for (std::int64_t i = 0; i < count; ++i) pd[i] = static_cast<std::uint8_t>(pa[i] ^ pb[i]);
}

// Bytes compare unsigned, and the result is the difference at the first mismatch. For example,
// 0x80 against 0x01 gives 127.
int CompareBytes(const void* a, const void* b, std::int64_t count) {
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  for (std::int64_t i = 0; i < count; ++i)
    if (pa[i] != pb[i]) return static_cast<int>(pa[i]) - static_cast<int>(pb[i]);
  return 0;
}

// Overwrites each byte with the top byte of the running state. The final state is returned, so a
// later call can continue the same sequence.
std::uint32_t RandomScramble(std::uint32_t seed, void* buffer, std::int64_t count) {
  if (!buffer || count <= 0) return seed;
  auto* p = static_cast<std::uint8_t*>(buffer);
  for (std::int64_t i = 0; i < count; ++i) {
    seed = (seed ^ p[i]) * 134775813u + 1u;
    p[i] = static_cast<std::uint8_t>(seed >> 24);
  }
  return seed;
}

// The millisecond of the day is mixed with both halves of the monotonic nanosecond count.
std::uint32_t TimeSeed() {
  timespec now {}, counter {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::clock_gettime(CLOCK_MONOTONIC, &counter);
  const auto msOfDay = static_cast<std::uint32_t>((now.tv_sec % 86400) * 1000 + now.tv_nsec / 1000000);
  const auto ticks = static_cast<std::uint64_t>(counter.tv_sec) * 1000000000u + static_cast<std::uint64_t>(counter.tv_nsec);
  return msOfDay ^ static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32);
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t swapBytes32Shifts(std::uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

std::uint32_t swapBytes32Native(std::uint32_t w) { return __builtin_bswap32(w); }

namespace {

// 3 or less stands for a processor without the byte-swap instruction.
int findCpuLevel() {
#if defined(__x86_64__)
  // Every 64-bit processor can toggle the alignment-check and ID flags.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Returns the family field from CPUID leaf 1, so for example family 6 gives 6. If CPUID is
  // unavailable, or on non-x86-64 builds, 4 is assumed.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return static_cast<int>((eax >> 8) & 0xF);
  return 4;
#else
  return 4;
#endif
}

const int kCpuLevel = findCpuLevel();
// Chosen once at static initialization: a level of 4 or more uses the compiler builtin.
std::uint32_t (*const kSwap)(std::uint32_t) = kCpuLevel <= 3 ? swapBytes32Shifts : swapBytes32Native;

}  // namespace

int CpuLevel() { return kCpuLevel; }

std::uint32_t SwapBytes32(std::uint32_t word) { return kSwap(word); }

void SwapBytes32Array(const std::uint32_t* source, std::uint32_t* destination, std::int64_t count) {
  // Runs from the last word to the first, so a destination that starts at or after the source in
  // the same array has each word read before it is overwritten.
  for (std::int64_t i = count - 1; i >= 0; --i) destination[i] = kSwap(source[i]);
}

std::uint32_t RotateLeft32(std::uint32_t w, unsigned n) {
  // A count of 0 (or of 32, after masking) returns w unchanged, because shifting by 32 would be
  // undefined. For example, 0x80000001 rotated left by 1 gives 0x00000003.
  n &= 31;
  return n ? (w << n) | (w >> (32 - n)) : w;
}

std::uint32_t RotateRight32(std::uint32_t w, unsigned n) {
  n &= 31;
  return n ? (w >> n) | (w << (32 - n)) : w;
}

// Bit 0 goes to bit 31 and so on down, so 1 becomes 0x80000000.
std::uint32_t ReverseBits32(std::uint32_t w) {
  std::uint32_t r = 0;
  for (int i = 0; i < 32; ++i) {
    r = (r << 1) | (w & 1);
    w >>= 1;
  }
  return r;
}

// Keeps the text after the first underscore: "TCipher_Blowfish" gives "Blowfish". A name without
// an underscore comes back whole.
std::string ShortClassName(std::string_view className) {
  const std::size_t u = className.find('_');
  return std::string(u == std::string_view::npos ? className : className.substr(u + 1));
}

}  // namespace qzcrypt
