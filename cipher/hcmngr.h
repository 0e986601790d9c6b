#pragma once
// The hash and cipher managers: select classes by name, hold the cipher
// object and its key, and decode a stored text. The rest of the program
// reaches the cipher classes only through these.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cipher/hash.h"

namespace qzcrypt {

using TProgressEvent = std::function<void(void* sender, int current, int maximal)>;

class THashManager {
 public:
  // Settles an empty selection to FallbackHashClass first.
  THashClass SelectedHashClass();
  void setSelectedHashClass(THashClass cls);

  std::string Algorithm();
  void setAlgorithm(std::string_view text);
  std::string Description();
  void setDescription(std::string_view) {}  // read only in effect

  // Stored property "Hash": the selected class name, none when nothing is
  // selected; reading selects the registry class of exactly that name.
  std::optional<std::string> WriteHash() const;
  void ReadHash(std::string_view className);

  TProgressEvent OnProgress;  // kept, never raised

 private:
  THashClass selected_ = nullptr;
};

class TCipherManager {
 public:
  TCipherManager() = default;
  TCipherManager(const TCipherManager&) = delete;
  TCipherManager& operator=(const TCipherManager&) = delete;

  // Not owned: the link clears itself when the hash manager is destroyed.
  std::shared_ptr<THashManager> HashManager() const { return hashManager_.lock(); }
  void setHashManager(const std::shared_ptr<THashManager>& manager) { hashManager_ = manager; }

  // Settles an empty selection to FallbackCipherClass first.
  TCipherClass SelectedCipherClass();
  void setSelectedCipherClass(TCipherClass cls);
  // Created on first use, unkeyed, in the manager's mode.
  std::shared_ptr<TCipher> CipherObject();

  TCipherMode Mode() const { return mode_; }
  void setMode(TCipherMode mode);

  std::string Algorithm();
  void setAlgorithm(std::string_view text);
  std::string Description();
  void setDescription(std::string_view) {}  // read only in effect

  void SetKeyFromPassPhrase(std::string_view passPhrase, std::span<const std::uint8_t> iv = {});
  // MIME Base 64 text to bytes, deciphered from the IV in the manager's mode.
  std::string DecodeString(std::string_view text);

  // Stored property "Cipher", as "Hash" of the hash manager.
  std::optional<std::string> WriteCipher() const;
  void ReadCipher(std::string_view className);

  TProgressEvent OnProgress;  // kept, never raised

 private:
  std::weak_ptr<THashManager> hashManager_;
  TCipherClass selected_ = nullptr;
  std::shared_ptr<TCipher> cipher_;
  TCipherMode mode_ = cmCTS;
};

// The cipher name the stored settings were written under. No class carries
// it, so the managers fall back to Blowfish, which the stored texts need.
inline constexpr std::string_view kStoredSettingCipherName = "DES Single 8byte";

// Decodes a setting text stored enciphered under the pass phrase: CRC-32 key,
// the managers' fallback cipher, mode cmCTS, no IV. Empty text gives "".
// Throws EStringFormat for text that is not MIME Base 64.
std::string decodeStoredSetting(std::string_view storedText, std::string_view passPhrase);

}  // namespace qzcrypt
