// Fuzz target of the disk cache's side files. A side file is read back from
// disk on every later run and may have been cut short, altered or replaced,
// so each input is written as the side file of one cache entry and read the
// ways the runtime reads it: parsed into a header list with every getter,
// checked for freshness (with and without a redirect target), searched for
// its validators and merged into by a new response.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/log.h"
#include "runtime/net/cache_entry_record.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"

namespace {

using namespace vorel;

struct Folder {
  Folder() {
    setSystemLogEnabled(false);
    char pattern[] = "/tmp/vorel-cache-fuzz-XXXXXX";
    path = mkdtemp(pattern);
    path += '/';
    files.setWorkDirectory(path);
    dataFile = path + "entry.bin";
    FILE* file = fopen(dataFile.c_str(), "w");
    fputs("cached body", file);
    fclose(file);
  }
  ~Folder() {
    remove(DiskCache::headerPathFor(dataFile).c_str());
    remove(dataFile.c_str());
    rmdir(path.c_str());
  }
  GameFiles files;
  std::string path;
  std::string dataFile;
};

void readHeaders(const HttpResponseHeader& headers) {
  bool hasDirectives = false;
  headers.getCacheControl(&hasDirectives);
  headers.getCharset();
  headers.getDate();
  headers.getExpires();
  headers.getLastModified();
  headers.getResponseTime();
  headers.getSaveTime();
  headers.getLocation();
  // toJson is left out: Debian's RapidJSON 1.1 offsets a null pointer on the
  // first write into any buffer, which the sanitizer stops at whatever the
  // input.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  HttpResponseHeader headers;
  headers.parse(text);
  readHeaders(headers);
  HttpResponseHeader again;
  again.parse(headers.serialize());
  readHeaders(again);

  std::string sidePath = DiskCache::headerPathFor(folder.dataFile);
  FILE* file = fopen(sidePath.c_str(), "w");
  if (!file) return 0;
  fwrite(data, 1, size, file);
  fclose(file);

  // A fixed clock near the end of what a stored time may say, where sums
  // with stored numbers would overflow first.
  for (int64_t now : {int64_t{1700000000}, int64_t{253402300799}}) {
    DiskCache cache(folder.files, 0);
    cache.setClock([now] { return now; });
    cache.setBaseUrl("http://game.example/index.html");
    const std::string url = "http://game.example/entry.bin";
    cache.isFresh(folder.dataFile, url);
    cache.isFresh(folder.dataFile, url, {"Accept-Language: fr"});
    cache.getConditionalInfo(folder.dataFile, url);
  }

  CacheEntryRecord response;
  response.url = "http://game.example/entry.bin";
  response.savedAt = 1700000000;
  response.server.addLine("ETag: x");
  DiskCache(folder.files, 0).saveHeaders(folder.dataFile, response, 304);
  return 0;
}
