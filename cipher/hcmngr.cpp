/*
 * Keeps the hash and cipher choices as class records, settling an empty choice to a fallback when
 * it is first read. It builds the cipher object lazily from the chosen class and the stored mode.
 * SetKeyFromPassPhrase keys that object with the hash manager's class when one is linked.
 * decodeStoredSetting wires a fresh pair of managers together in the order keying needs.
 */
#include "cipher/hcmngr.h"

namespace qzcrypt {

namespace {

// "<Description>, <bits><unit>", or only "<bits><unit>" when the registry
// entry has no description or the class is not registered.
std::string describeClass(const std::string* entryText, int bits, const char* unit) {
  std::string text;
  if (entryText) {
    // Only the part after the first '=' of the trimmed entry text is shown: "A=B" with 32 bits and
    // unit "bit Key" gives "B, 32bit Key".
    const std::string trimmed = plat::trimAnsi(*entryText);
    const std::size_t eq = trimmed.find('=');
    text = eq == std::string::npos ? trimmed : trimmed.substr(eq + 1);
    if (!text.empty()) text += ", ";
  }
  return text + std::to_string(bits) + unit;
}

// Stored class names match registry class names exactly, case included.
template <class Registry>
auto findByClassName(const Registry& registry, std::string_view className) -> decltype(registry.entries()[0].cls) {
  // A linear, case-sensitive search; a name not in the registry gives nullptr, and ReadHash and
  // ReadCipher then keep the current selection.
  for (const auto& e : registry.entries())
    if (className == e.cls->className) return e.cls;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- THashManager

THashClass THashManager::SelectedHashClass() {
  if (!selected_) selected_ = FallbackHashClass();
  return selected_;
}

void THashManager::setSelectedHashClass(THashClass cls) {
  if (cls == selected_) return;
  // Unlike the cipher manager, a null class, such as an unknown algorithm name yields, selects the
  // fallback at once.
  selected_ = cls ? cls : FallbackHashClass();
}

std::string THashManager::Algorithm() { return HashDisplayName(SelectedHashClass()); }

void THashManager::setAlgorithm(std::string_view text) { setSelectedHashClass(FindHashClass(text)); }

std::string THashManager::Description() {
  THashClass cls = SelectedHashClass();
  const auto* entry = hashRegistry().entryOf(cls);
  return describeClass(entry ? &entry->text : nullptr, cls->digestLength * 8, "bit Digestsize");
}

std::optional<std::string> THashManager::WriteHash() const {
  // Reads selected_ directly, not SelectedHashClass, so a manager never read or set writes
  // nothing.
  if (!selected_) return std::nullopt;
  return std::string(selected_->className);
}

void THashManager::ReadHash(std::string_view className) {
  if (THashClass cls = findByClassName(hashRegistry(), className)) setSelectedHashClass(cls);
}

// ---------------------------------------------------------------- TCipherManager

TCipherClass TCipherManager::SelectedCipherClass() {
  if (!selected_) selected_ = FallbackCipherClass();
  return selected_;
}

void TCipherManager::setSelectedCipherClass(TCipherClass cls) {
  // Comparing against SelectedCipherClass settles an empty choice first, so choosing the fallback
  // then keeps the existing cipher object.
  if (cls == SelectedCipherClass()) return;
  // Any other choice drops the cipher object, and the next CipherObject call builds a new, unkeyed
  // one of the new class.
  cipher_.reset();
  selected_ = cls;  // none stays none until the next read settles it
}

std::shared_ptr<TCipher> TCipherManager::CipherObject() {
  if (!cipher_) {
    cipher_ = TCipher::Create(SelectedCipherClass());
    cipher_->setMode(mode_);
  }
  return cipher_;
}

void TCipherManager::setMode(TCipherMode mode) {
  mode_ = mode;
  // The mode is kept for objects built later and is applied to a live one at once.
  if (cipher_) cipher_->setMode(mode);
}

std::string TCipherManager::Algorithm() { return CipherDisplayName(SelectedCipherClass()); }

void TCipherManager::setAlgorithm(std::string_view text) { setSelectedCipherClass(FindCipherClass(text)); }

std::string TCipherManager::Description() {
  TCipherClass cls = SelectedCipherClass();
  const auto* entry = cipherRegistry().entryOf(cls);
  return describeClass(entry ? &entry->text : nullptr, cls->maxKeyLength * 8, "bit Key");
}

void TCipherManager::SetKeyFromPassPhrase(std::string_view passPhrase, std::span<const std::uint8_t> iv) {
  std::shared_ptr<TCipher> cipher = CipherObject();
  // Without a live hash manager, the cipher keeps whatever keying hash class it already has.
  if (auto hashManager = HashManager()) cipher->SetKeyingHashClass(hashManager->SelectedHashClass());
  cipher->InitKey(passPhrase, iv);
}

std::string TCipherManager::DecodeString(std::string_view text) {
  return CipherObject()->TransformString(text, taDecode, -1);
}

std::optional<std::string> TCipherManager::WriteCipher() const {
  if (!selected_) return std::nullopt;
  return std::string(selected_->className);
}

void TCipherManager::ReadCipher(std::string_view className) {
  if (TCipherClass cls = findByClassName(cipherRegistry(), className)) setSelectedCipherClass(cls);
}

// ---------------------------------------------------------------- stored settings

std::string decodeStoredSetting(std::string_view storedText, std::string_view passPhrase) {
  // The local shared_ptr keeps the hash manager alive, since the cipher manager holds only a weak
  // link to it.
  auto hashManager = std::make_shared<THashManager>();
  hashManager->setAlgorithm("CRC-32");
  TCipherManager cipherManager;
  cipherManager.setAlgorithm(kStoredSettingCipherName);
  // The link must be in place before SetKeyFromPassPhrase, which reads the keying hash class
  // through it.
  cipherManager.setHashManager(hashManager);
  cipherManager.setMode(cmCTS);
  cipherManager.SetKeyFromPassPhrase(passPhrase);
  return cipherManager.DecodeString(storedText);
}

}  // namespace qzcrypt
