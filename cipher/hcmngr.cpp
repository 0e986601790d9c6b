#include "cipher/hcmngr.h"

namespace qzcrypt {

namespace {

// "<Description>, <bits><unit>", or only "<bits><unit>" when the registry
// entry has no description or the class is not registered.
std::string DescribeClass(const std::string* entryText, int bits, const char* unit) {
  std::string text;
  if (entryText) {
    const std::string trimmed = plat::trimAnsi(*entryText);
    const std::size_t eq = trimmed.find('=');
    text = eq == std::string::npos ? trimmed : trimmed.substr(eq + 1);
    if (!text.empty()) text += ", ";
  }
  return text + std::to_string(bits) + unit;
}

// Stored class names match registry class names exactly, case included.
template <class Registry>
auto FindByClassName(const Registry& registry, std::string_view className) -> decltype(registry.Entries()[0].cls) {
  for (const auto& e : registry.Entries())
    if (className == e.cls->className) return e.cls;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- THashManager

THashClass THashManager::SelectedHashClass() {
  if (!selected_) selected_ = FallbackHashClass();
  return selected_;
}

void THashManager::SetSelectedHashClass(THashClass cls) {
  if (cls == selected_) return;
  selected_ = cls ? cls : FallbackHashClass();
}

std::string THashManager::Algorithm() { return HashDisplayName(SelectedHashClass()); }

void THashManager::SetAlgorithm(std::string_view text) { SetSelectedHashClass(FindHashClass(text)); }

std::string THashManager::Description() {
  THashClass cls = SelectedHashClass();
  const auto* entry = HashRegistry().EntryOf(cls);
  return DescribeClass(entry ? &entry->text : nullptr, cls->digestLength * 8, "bit Digestsize");
}

std::optional<std::string> THashManager::WriteHash() const {
  if (!selected_) return std::nullopt;
  return std::string(selected_->className);
}

void THashManager::ReadHash(std::string_view className) {
  if (THashClass cls = FindByClassName(HashRegistry(), className)) SetSelectedHashClass(cls);
}

// ---------------------------------------------------------------- TCipherManager

TCipherClass TCipherManager::SelectedCipherClass() {
  if (!selected_) selected_ = FallbackCipherClass();
  return selected_;
}

void TCipherManager::SetSelectedCipherClass(TCipherClass cls) {
  if (cls == SelectedCipherClass()) return;
  cipher_.reset();
  selected_ = cls;  // none stays none until the next read settles it
}

std::shared_ptr<TCipher> TCipherManager::CipherObject() {
  if (!cipher_) {
    cipher_ = TCipher::Create(SelectedCipherClass());
    cipher_->SetMode(mode_);
  }
  return cipher_;
}

void TCipherManager::SetMode(TCipherMode mode) {
  mode_ = mode;
  if (cipher_) cipher_->SetMode(mode);
}

std::string TCipherManager::Algorithm() { return CipherDisplayName(SelectedCipherClass()); }

void TCipherManager::SetAlgorithm(std::string_view text) { SetSelectedCipherClass(FindCipherClass(text)); }

std::string TCipherManager::Description() {
  TCipherClass cls = SelectedCipherClass();
  const auto* entry = CipherRegistry().EntryOf(cls);
  return DescribeClass(entry ? &entry->text : nullptr, cls->maxKeyLength * 8, "bit Key");
}

void TCipherManager::SetKeyFromPassPhrase(std::string_view passPhrase, std::span<const std::uint8_t> iv) {
  std::shared_ptr<TCipher> cipher = CipherObject();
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
  if (TCipherClass cls = FindByClassName(CipherRegistry(), className)) SetSelectedCipherClass(cls);
}

// ---------------------------------------------------------------- stored settings

std::string DecodeStoredSetting(std::string_view storedText, std::string_view passPhrase) {
  auto hashManager = std::make_shared<THashManager>();
  hashManager->SetAlgorithm("CRC-32");
  TCipherManager cipherManager;
  cipherManager.SetAlgorithm(kStoredSettingCipherName);
  cipherManager.SetHashManager(hashManager);
  cipherManager.SetMode(cmCTS);
  cipherManager.SetKeyFromPassPhrase(passPhrase);
  return cipherManager.DecodeString(storedText);
}

}  // namespace qzcrypt
