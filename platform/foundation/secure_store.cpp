/*
 * Keeps small binary items per service and account, either in the keeper that the folders carry or
 * in one JSON file per service. Get, set, delete and list turn away an empty service, take one
 * mutex for the whole process and load the file afresh when they need it, so no items are cached
 * between calls. Data is base64 text in both places. A read asks the keeper first and moves an
 * item found only in the file over to it; a write falls back to the file when the keeper refuses,
 * and delete and list cover both.
 */
#include "platform/foundation/secure_store.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secret_keeper.h"

namespace vorel {
namespace {

// Items are small secrets and identifiers.
constexpr size_t kMaxItemSize = 1 << 20;

// Item data is binary; the file stores it as base64 (libcrypto's codec).
std::string encodeData(std::string_view data) {
  // Four characters for each started group of three bytes, plus one for the zero that
  // EVP_EncodeBlock appends. Five bytes give 4 * 2 + 1 = 9; the call returns 8 and the resize
  // drops the zero.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// An empty text is a valid empty item, while nothing means damage, so callers must not treat the
// two alike.
std::optional<std::string> decodeData(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t size = static_cast<size_t>(n);
  // "QQ==" decodes to n = 3, and both tests take one off, which leaves the single byte "A".
  // Looking at the last two characters is valid because the text has at least four here.
  if (text.back() == '=') --size;
  if (text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

// Held over a whole load, change and store, as two threads changing the same file would otherwise
// lose one of the changes.
std::mutex& storeMutex() {
  static std::mutex m;
  return m;
}

std::string keychainDir(const AppFolders& folders) { return folders.root() + "/Keychain"; }

using Items = std::map<std::string, std::string>;

// The flag separates a file that does not parse from one that is absent; both come back without
// items. It has to reach storeItems, which then sets the damaged file aside.
struct LoadResult {
  Items items;
  bool corrupt = false;
};

LoadResult loadItems(const std::string& path) {
  LoadResult result;
  std::optional<std::string> text = fileops::readFile(path);
  if (!text) return result;
  rapidjson::Document doc;
  if (!parseJson(*text, &doc) || !doc.IsObject()) {
    logMessage(LOG_ERROR, "secure store file %s is damaged; its items are not readable", path.c_str());
    result.corrupt = true;
    return result;
  }
  for (auto& member : doc.GetObject()) {
    // Built with its length, so a name that contains a zero byte is kept whole.
    std::string account(member.name.GetString(), member.name.GetStringLength());
    std::optional<std::string> data;
    if (member.value.IsString()) data = decodeData({member.value.GetString(), member.value.GetStringLength()});
    if (!data) {
      logMessage(LOG_WARNING, "secure store file %s: item \"%s\" is damaged and skipped", path.c_str(),
                 account.c_str());
      continue;
    }
    result.items[account] = std::move(*data);
  }
  return result;
}

bool storeItems(const AppFolders& folders, const std::string& path, const Items& items, bool wasCorrupt) {
  // The folder comes first, since neither the rename nor the write can work without it.
  if (!fileops::ensureDirectory(keychainDir(folders), 0700)) return false;
  if (wasCorrupt) {
    // Keep the damaged file aside rather than losing what it held.
    std::string aside = path + ".damaged";
    if (rename(path.c_str(), aside.c_str()) == 0) {
      // The renamed file keeps its old mode, so it is narrowed here like the live one.
      chmod(aside.c_str(), 0600);
      logMessage(LOG_WARNING, "damaged secure store file kept as %s", aside.c_str());
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [account, data] : items) {
    writer.Key(account.data(), static_cast<rapidjson::SizeType>(account.size()));
    std::string encoded = encodeData(data);
    writer.String(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()));
  }
  writer.EndObject();
  return fileops::writeFileAtomically(path, std::string(buffer.GetString(), buffer.GetSize()), 0600);
}

// A file that somebody made readable by others is narrowed again.
void tightenMode(const std::string& path) {
  struct stat st;
  // The mask covers all group and other bits, not just reading: 0644 & 077 is 044 and gets
  // narrowed, 0600 gives 0 and is left alone.
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    logMessage(LOG_WARNING, "secure store file %s was readable by others; mode set to 0600", path.c_str());
    chmod(path.c_str(), 0600);
  }
}

// Only the service is required. An empty account is a valid key.
bool validKey(const std::string& service, const std::string& account) {
  if (service.empty()) {
    logMessage(LOG_WARNING, "secure store: an item needs a service name");
    return false;
  }
  (void)account;
  return true;
}

}  // namespace

std::string secureStoreFileFor(const AppFolders& folders, const std::string& service) {
  return keychainDir(folders) + "/" + fileops::safeFileName(service) + ".json";
}

std::optional<std::string> secureStoreGet(const AppFolders& folders, const std::string& service, const std::string& account) {
  if (!validKey(service, account)) return std::nullopt;
  SecretKeeper* keeper = folders.secretKeeper();
  std::lock_guard<std::mutex> lock(storeMutex());
  if (keeper) {
    bool failed = false;
    // Once the keeper returns an item its answer is final: a damaged one yields nothing, and the
    // file is not tried.
    if (std::optional<std::string> text = keeper->lookup(service, account, &failed)) {
      std::optional<std::string> data = decodeData(*text);
      if (!data) logMessage(LOG_WARNING, "secure store: the keeper's item of %s is damaged", service.c_str());
      return data;
    }
    // A failed lookup does not tell whether the keeper has the item, so the file is neither read
    // nor moved in that case.
    if (failed) return std::nullopt;
  }
  std::string path = secureStoreFileFor(folders, service);
  tightenMode(path);
  LoadResult loaded = loadItems(path);
  auto it = loaded.items.find(account);
  if (it == loaded.items.end()) return std::nullopt;
  // An item stored before the keeper was there moves into it; the file
  // keeps it until the keeper has it.
  if (keeper && keeper->store(service, account, encodeData(it->second))) {
    // Copied out first, because the erase invalidates the iterator. Failing to rewrite the file
    // below does not fail the read, as the keeper holds the item by now.
    std::string data = it->second;
    loaded.items.erase(it);
    if (!storeItems(folders, path, loaded.items, loaded.corrupt)) {
      logMessage(LOG_WARNING, "secure store: %s still holds an item now in the keeper", path.c_str());
    }
    return data;
  }
  return it->second;
}

bool secureStoreSet(const AppFolders& folders, const std::string& service, const std::string& account, std::string_view data) {
  if (!validKey(service, account)) return false;
  // Exactly 1 << 20 = 1048576 bytes still pass. The bound also keeps the size within the int that
  // encodeData casts it to.
  if (data.size() > kMaxItemSize) {
    logMessage(LOG_WARNING, "secure store: item of %zu bytes is too large", data.size());
    return false;
  }
  SecretKeeper* keeper = folders.secretKeeper();
  std::lock_guard<std::mutex> lock(storeMutex());
  std::string path = secureStoreFileFor(folders, service);
  LoadResult loaded = loadItems(path);
  // If the keeper takes the item but an older copy cannot be removed from the file, the result is
  // false although the keeper has the new data.
  if (keeper && keeper->store(service, account, encodeData(data))) {
    // An older copy in the file is dropped, so it never reads back.
    if (loaded.items.erase(account) != 0) return storeItems(folders, path, loaded.items, loaded.corrupt);
    return true;
  }
  if (keeper) logMessage(LOG_WARNING, "secure store: the keeper refused an item of %s; kept in %s",
                         service.c_str(), path.c_str());
  loaded.items[account] = std::string(data);
  return storeItems(folders, path, loaded.items, loaded.corrupt);
}

bool secureStoreDelete(const AppFolders& folders, const std::string& service, const std::string& account) {
  if (!validKey(service, account)) return false;
  SecretKeeper* keeper = folders.secretKeeper();
  std::lock_guard<std::mutex> lock(storeMutex());
  // Both places are cleared, since an item may be in either. The keeper's answer counts only when
  // the file had no such item; otherwise the result is that of rewriting the file.
  bool removed = keeper && keeper->remove(service, account);
  std::string path = secureStoreFileFor(folders, service);
  LoadResult loaded = loadItems(path);
  if (loaded.items.erase(account) == 0) return removed;
  return storeItems(folders, path, loaded.items, loaded.corrupt);
}

std::vector<std::string> secureStoreAccounts(const AppFolders& folders, const std::string& service) {
  std::vector<std::string> accounts;
  if (service.empty()) return accounts;
  SecretKeeper* keeper = folders.secretKeeper();
  std::lock_guard<std::mutex> lock(storeMutex());
  // The set sorts the names and merges an account found in both places into one entry.
  std::set<std::string> all;
  if (keeper) {
    for (std::string& account : keeper->accounts(service)) all.insert(std::move(account));
  }
  LoadResult loaded = loadItems(secureStoreFileFor(folders, service));
  for (const auto& entry : loaded.items) all.insert(entry.first);
  accounts.assign(all.begin(), all.end());
  return accounts;
}

}  // namespace vorel
